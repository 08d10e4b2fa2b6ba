/*
 * Sends the params setup command to the host and prints what the plug-in registered: one line a
 * parameter, then the count from the output record and the custom UI entries. `printParamTable`
 * starts each line and `printValueBlock` appends the part that depends on the type, reading
 * default bytes from the host's heap. Those defaults are disposed of last, because printing still
 * needs them.
 */
#include "simhost/tools/param_table.h"

#include <string>
#include <vector>

#include "sdk/ae_commands.h"
#include "sdk/ae_params.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {

namespace {

// Types without a case share the name "other", so the result is never null and can go straight to
// `%s`.
const char* typeName(PF_ParamType type) {
    switch (type) {
        case PF_Param_LAYER:
            return "layer";
        case PF_Param_SLIDER:
            return "slider";
        case PF_Param_CHECKBOX:
            return "checkbox";
        case PF_Param_POPUP:
            return "popup";
        case PF_Param_NO_DATA:
            return "no data";
        case PF_Param_FLOAT_SLIDER:
            return "float slider";
        case PF_Param_ARBITRARY_DATA:
            return "arbitrary data";
        case PF_Param_GROUP_START:
            return "group start";
        case PF_Param_GROUP_END:
            return "group end";
        case PF_Param_BUTTON:
            return "button";
        default:
            return "other";
    }
}

// Two lowercase digits a byte, high half first: 0xa7 gives index 10 (a), then 7, so "a7". No bytes
// give an empty string.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Appends to a line the caller has begun and will end, so each piece starts with a space and none
// prints a newline. `param_type` decides which member of the union `u` may be read; a new case
// must read the member that belongs to its type. Types without a case add nothing.
void printValueBlock(SimHost& host, const RecordedParam& p, std::FILE* out) {
    const PF_ParamDef& d = p.def;
    switch (d.param_type) {
        case PF_Param_CHECKBOX:
            // The label comes from the recorded `text`, not from the definition's union; the popup
            // and button cases do the same.
            std::fprintf(out, " label \"%s\" value %d default %d", p.text.c_str(),
                         static_cast<int>(d.u.bd.value), static_cast<int>(d.u.bd.dephault));
            break;
        case PF_Param_POPUP:
            std::fprintf(out, " choices \"%s\" (%d) value %d default %d", p.text.c_str(),
                         static_cast<int>(d.u.pd.num_choices), static_cast<int>(d.u.pd.value),
                         static_cast<int>(d.u.pd.dephault));
            break;
        case PF_Param_BUTTON:
            std::fprintf(out, " label \"%s\"", p.text.c_str());
            break;
        case PF_Param_SLIDER:
            std::fprintf(out, " valid %d..%d slider %d..%d value %d default %d",
                         static_cast<int>(d.u.sd.valid_min), static_cast<int>(d.u.sd.valid_max),
                         static_cast<int>(d.u.sd.slider_min), static_cast<int>(d.u.sd.slider_max),
                         static_cast<int>(d.u.sd.value), static_cast<int>(d.u.sd.dephault));
            break;
        case PF_Param_FLOAT_SLIDER: {
            const PF_FloatSliderDef& f = d.u.fs_d;
            // `%g` keeps six significant digits, so 0.1234567 prints as 0.123457 and values that
            // differ only beyond that look the same in the table.
            std::fprintf(
                out,
                " valid %g..%g slider %g..%g value %g default %g precision %d display 0x%x phase %g"
                " slider flags 0x%x curve tolerance %g exponent %d %g",
                f.valid_min, f.valid_max, f.slider_min, f.slider_max, f.value, f.dephault,
                static_cast<int>(f.precision), static_cast<unsigned>(f.display_flags), f.phase,
                static_cast<unsigned>(f.fs_flags), f.curve_tolerance,
                static_cast<int>(f.useExponent), f.exponent);
            break;
        }
        case PF_Param_ARBITRARY_DATA:
            // The current value is shown only as null or set, while the default is dumped byte by
            // byte, so its content can be compared between runs.
            std::fprintf(out, " id %d value %s default ", static_cast<int>(d.u.arb_d.id),
                         d.u.arb_d.value == nullptr ? "null" : "set");
            if (d.u.arb_d.dephault == nullptr) {
                std::fprintf(out, "null");
            } else {
                // The temporary string from `hex` lives until the whole call ends, which keeps the
                // `c_str()` pointer valid while it prints.
                std::fprintf(out, "%s", hex(host.heap.bytes(d.u.arb_d.dephault)).c_str());
            }
            break;
        default:
            break;
    }
}

}  // namespace

int printParamTable(SimHost& host, std::FILE* out) {
    // Comes before the command, because `num_params` is read from `host.out` after it.
    host.out.reset();
    const PF_Err err = host.command(PF_Cmd_PARAMS_SETUP);
    // A failed setup does not end the function: the table still shows what was added before the
    // failure, and the defaults are still disposed of below.
    std::fprintf(out, "params setup: result %d\n", static_cast<int>(err));
    int position = 1;  // index 0 is the input layer, which the host supplies
    for (const RecordedParam& p : host.interact.addedParams()) {
        const PF_ParamDef& d = p.def;
        // `position` counts the definitions in the order they were recorded, while "at" shows the
        // index recorded with each, so the two can be compared on one line.
        std::fprintf(out, "%2d (at %d) id %2d %s \"%s\" flags 0x%02x ui 0x%03x", position++,
                     static_cast<int>(p.index), static_cast<int>(d.uu.id), typeName(d.param_type),
                     d.name, static_cast<unsigned>(d.flags), static_cast<unsigned>(d.ui_flags));
        // One nonzero side is enough: width 0 and height 40 print "area 0x40".
        if (d.ui_width != 0 || d.ui_height != 0) {
            std::fprintf(out, " area %dx%d", static_cast<int>(d.ui_width),
                         static_cast<int>(d.ui_height));
        }
        printValueBlock(host, p, out);
        std::fputc('\n', out);
    }
    // This is the count the plug-in reported, not the number of lines above. By the After Effects
    // convention it includes the input layer, so three added parameters go with a count of 4.
    std::fprintf(out, "parameter count %d\n", static_cast<int>(host.out->num_params));
    for (const PF_CustomUIInfo& ui : host.interact.registeredUi()) {
        std::fprintf(out, "custom UI events 0x%x sizes %d %d %d %d %d %d %d %d %d\n",
                     static_cast<unsigned>(ui.events), static_cast<int>(ui.comp_ui_width),
                     static_cast<int>(ui.comp_ui_height), static_cast<int>(ui.comp_ui_alignment),
                     static_cast<int>(ui.layer_ui_width), static_cast<int>(ui.layer_ui_height),
                     static_cast<int>(ui.layer_ui_alignment), static_cast<int>(ui.preview_ui_width),
                     static_cast<int>(ui.preview_ui_height),
                     static_cast<int>(ui.preview_ui_alignment));
    }
    // The default values belong to the host once added; this run is over.
    for (const RecordedParam& p : host.interact.addedParams()) {
        // The null test must stand before the heap is asked about the handle. The `isLive` test
        // keeps a default that is already gone, or that two parameters share, from being disposed
        // of twice.
        if (p.def.param_type == PF_Param_ARBITRARY_DATA && p.def.u.arb_d.dephault != nullptr &&
            host.heap.isLive(p.def.u.arb_d.dephault)) {
            host.heap.dispose(p.def.u.arb_d.dephault);
        }
    }
    return static_cast<int>(err);
}

}  // namespace brenvallis::simhost
