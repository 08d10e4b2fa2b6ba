// The resources of the built Brenvallis.aex: the PiPL byte for byte against
// a fixture written from its layout, its words against global setup, the
// version resource and the manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/ae_commands.h"
#include "simhost/host/plugin_module.h"
#include "simhost/host/sim_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the resources of the built plug-in and checks them against values written out here. The
// fixture class builds the expected PiPL by chained appends, lowest byte first, so u32(0x80607)
// becomes 07 06 08 00. The test fixture maps the file as data, which is enough to read the PiPL
// and the manifest, while the version functions open the file by its path. Comparing the PiPL with
// global setup needs running code, so that test also loads the file as a module and sends it a
// command.
class Fixture {
  public:
    // Appends the characters alone, without a length or a closing zero; callers add those bytes
    // where the layout has them.
    Fixture& str(const char* s) {
        bytes.insert(bytes.end(), s, s + std::strlen(s));
        return *this;
    }
    Fixture& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Fixture& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Fixture& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes bytes;
};

// Every property: vendor and key reversed, id 0, length, value.
Bytes expectedPipl() {
    Fixture f;
    // The ten header bytes, ending with the number of properties. Adding or removing a property
    // below must change the 12 too.
    f.u16(1).u32(0).u32(12);
    f.str("MIB8").str("dnik").u32(0).u32(4).str("TKFe");
    // The length 12 counts the length byte, the ten letters and one zero that fills the value up
    // to a multiple of four.
    f.str("MIB8").str("eman").u32(0).u32(12).u8(10).str("Brenvallis").u8(0);
    f.str("MIB8").str("gtac").u32(0).u32(12).u8(10).str("Cindermoor").u8(0);
    // A zero-terminated name without a leading length byte: ten letters and two zeros.
    f.str("MIB8").str("4668").u32(0).u32(12).str("EffectMain").u8(0).u8(0);
    f.str("MIB8").str("RVPe").u32(0).u32(4).u16(2).u16(0);
    f.str("MIB8").str("RVSe").u32(0).u32(4).u16(13).u16(28);
    f.str("MIB8").str("REVe").u32(0).u32(4).u32(0x80607);
    // The stored length is 2, but four bytes follow: padding up to a multiple of four is written
    // and not counted.
    f.str("MIB8").str("FNIe").u32(0).u32(2).u16(0).u16(0);
    f.str("MIB8").str("OLGe").u32(0).u32(4).u32(0x4 | 0x400 | 0x8000 | 0x2000000 | 0x4000000);
    f.str("MIB8").str("2LGe").u32(0).u32(4).u32(0x8 | 0x80 | 0x400 | 0x1000 | 0x2000000 |
                                                0x8000000);
    // 19 is the length byte, 17 characters and a zero; the last zero is uncounted padding to 20.
    f.str("MIB8").str("ANMe").u32(0).u32(19).u8(17).str("Zorvik Brenvallis").u8(0).u8(0);
    f.str("MIB8").str("LFea").u32(0).u32(4).u32(0);
    return f.bytes;
}

// Needs four bytes from the given offset on. Each byte is widened before its shift, since a byte
// of 0x80 or more shifted by 24 as a signed int would reach the sign bit.
std::uint32_t readU32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

class PluginResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Maps the file without running its DllMain or resolving its imports, so resources can be
        // read but no function can be called through this handle.
        module_ = LoadLibraryExA(BV_PLUGIN_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << BV_PLUGIN_PATH;
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp failed, and then there is no module to
        // free.
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    // Returns a copy, which stays valid after the module is freed, or an empty vector when the
    // resource does not exist.
    Bytes resource(const char* type, WORD id, WORD language) {
        HRSRC res = FindResourceExA(module_, type, MAKEINTRESOURCEA(id), language);
        if (res == nullptr) {
            return {};
        }
        HGLOBAL loaded = LoadResource(module_, res);
        const auto* p = static_cast<const std::uint8_t*>(LockResource(loaded));
        return Bytes(p, p + SizeofResource(module_, res));
    }

    // The value of a PiPL property by its key as stored (reversed).
    static Bytes property(const Bytes& pipl, const char* storedKey) {
        // The first property follows the header of 2 + 4 + 4 bytes.
        std::size_t at = 10;
        // Stops at the stored count, or earlier if fewer than the 16 bytes of a property header
        // remain.
        for (std::uint32_t i = 0; i < readU32(pipl, 6) && at + 16 <= pipl.size(); ++i) {
            const std::uint32_t len = readU32(pipl, at + 12);
            if (std::memcmp(&pipl[at + 4], storedKey, 4) == 0) {
                // The value without its padding, so the property with length 2 gives two bytes.
                return Bytes(pipl.begin() + static_cast<long>(at + 16),
                             pipl.begin() + static_cast<long>(at + 16 + len));
            }
            // Lengths are rounded up to a multiple of four to reach the next property: 19 moves on
            // by 16 + 20 bytes, 2 by 16 + 4.
            at += 16 + ((len + 3) / 4) * 4;
        }
        return {};
    }

    HMODULE module_ = nullptr;
};

constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

TEST_F(PluginResourcesTest, PiplMatchesTheLayoutByteForByte) {
    const Bytes pipl = resource("PIPL", 16000, kUsEnglish);
    ASSERT_FALSE(pipl.empty()) << "no PIPL 16000 in US English";
    // Comparing the vectors also compares their sizes, so surplus bytes at the end fail as well.
    EXPECT_EQ(pipl, expectedPipl());
}

TEST_F(PluginResourcesTest, PiplWordsEqualWhatGlobalSetupReports) {
    const Bytes pipl = resource("PIPL", 16000, kUsEnglish);
    // A second, executable load of the same file, next to the data mapping held by the fixture.
    brenvallis::simhost::PluginModule plugin(BV_PLUGIN_PATH);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    brenvallis::simhost::SimHost host(plugin.effectMain(), plugin.pluginDataEntry());
    ASSERT_EQ(host.command(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    // After Effects reads these words before it runs the plug-in and complains when global setup
    // reports others, so a flag changed in one place must be changed in both.
    EXPECT_EQ(readU32(property(pipl, "REVe"), 0), host.out->my_version);
    EXPECT_EQ(readU32(property(pipl, "OLGe"), 0), static_cast<std::uint32_t>(host.out->out_flags));
    EXPECT_EQ(readU32(property(pipl, "2LGe"), 0), static_cast<std::uint32_t>(host.out->out_flags2));
}

std::string versionString(const std::vector<char>& info, const char* name) {
    // The block name is the language 0x0409 followed by the code page 0x04b0 in hex, the same pair
    // the translation entry must list.
    const std::string path = std::string("\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(info.data(), path.c_str(), &value, &len) || value == nullptr) {
        // A text no real entry has, so a missing string shows up as a readable mismatch instead of
        // a null pointer.
        return "<missing>";
    }
    return std::string(static_cast<const char*>(value));
}

TEST_F(PluginResourcesTest, VersionResourceCarriesTheStringsAndNumbers) {
    const DWORD size = GetFileVersionInfoSizeA(BV_PLUGIN_PATH, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(BV_PLUGIN_PATH, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The query returns a pointer into info, not a copy, so info must outlive fixed and
    // translation.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000007u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &len));
    // Four bytes are exactly one pair of language and code page.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04b0);

    EXPECT_EQ(versionString(info, "CompanyName"), "Cindermoor");
    EXPECT_EQ(versionString(info, "FileDescription"), "Brenvallis By Cindermoor");
    EXPECT_EQ(versionString(info, "FileVersion"), "1.0");
    EXPECT_EQ(versionString(info, "InternalName"), "Brenvallis");
    EXPECT_EQ(versionString(info, "OriginalFilename"), "Brenvallis.aex");
    EXPECT_EQ(versionString(info, "ProductName"), "Brenvallis");
    EXPECT_EQ(versionString(info, "ProductVersion"), "1.0");
}

TEST_F(PluginResourcesTest, ManifestRunsAsTheInvokingUser) {
    // Type 24 is RT_MANIFEST, and id 2 is the one Windows uses for the manifest of a DLL.
    HRSRC res = FindResourceA(module_, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24));
    ASSERT_NE(res, nullptr);
    const auto* p = static_cast<const char*>(LockResource(LoadResource(module_, res)));
    // Resource data has no closing zero, so the string takes its length from the resource size.
    const std::string manifest(p, SizeofResource(module_, res));
    // A plain text search, not an XML parse: level must be the first attribute, after a single
    // space and in double quotes.
    EXPECT_NE(manifest.find("requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
}

}  // namespace
