/*
 * Moves parameter values between a live ParamSet and a SavedProject, or straight from one set to
 * another. Plain values are copied as a whole union, whereas arbitrary data goes through the
 * plug-in by way of ArbitraryHost, since its handle belongs to one instance. The loops start at
 * index 1, leaving parameter 0, the input layer, alone.
 */
#include "simhost/host/project.h"

#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {

PF_Err saveProject(ParamSet& params, SavedProject& out) {
    SavedProject project;
    for (std::size_t i = 1; i < params.size(); ++i) {
        PF_ParamDef& def = params[static_cast<PF_ParamIndex>(i)];
        SavedValue v;
        v.type = def.param_type;
        v.value = def.u;
        if (def.param_type == PF_Param_ARBITRARY_DATA) {
            // The union copy above brought the live instance's handles along; they are cleared so
            // that the saved value never refers to them.
            v.value.arb_d.value = nullptr;
            v.value.arb_d.dephault = nullptr;
            if (def.u.arb_d.value != nullptr) {
                if (const PF_Err err = ArbitraryHost(params.host(), def.u.arb_d.id)
                                           .flatten(def.u.arb_d.value, v.flat);
                    err != PF_Err_NONE) {
                    return err;
                }
                v.hasFlat = true;
            }
        }
        // Two parameters with the same disk id would share one entry, and the later one would win.
        project.values[params.diskId(static_cast<PF_ParamIndex>(i))] = std::move(v);
    }
    // Assigned only once every value is saved, so a failed flatten leaves the caller's project
    // untouched.
    out = std::move(project);
    return PF_Err_NONE;
}

PF_Err loadProject(ParamSet& params, const SavedProject& project) {
    for (std::size_t i = 1; i < params.size(); ++i) {
        const auto it = project.values.find(params.diskId(static_cast<PF_ParamIndex>(i)));
        PF_ParamDef& def = params[static_cast<PF_ParamIndex>(i)];
        if (it == project.values.end() || it->second.type != def.param_type) {
            continue;  // not in the project: the default stays
        }
        if (def.param_type != PF_Param_ARBITRARY_DATA) {
            def.u = it->second.value;
            continue;
        }
        ArbitraryHost arb(params.host(), def.u.arb_d.id);
        PF_Handle loaded = nullptr;
        // A value saved as null has no bytes, so loaded stays null and replaces the current value.
        if (it->second.hasFlat) {
            // The new value is made before the old one is disposed: on failure this parameter
            // keeps its value, though parameters earlier in the loop have already changed.
            if (const PF_Err err = arb.unflatten(it->second.flat, loaded); err != PF_Err_NONE) {
                return err;
            }
        }
        if (def.u.arb_d.value != nullptr) {
            arb.dispose(def.u.arb_d.value);
        }
        def.u.arb_d.value = loaded;
    }
    // The loaded instance's parameter UI, as the host asks for it.
    if (params.host().sendsUpdateParamsUi()) {
        return params.uiCommand(PF_Cmd_UPDATE_PARAMS_UI);
    }
    return PF_Err_NONE;
}

PF_Err duplicateEffect(ParamSet& from, ParamSet& to) {
    for (std::size_t i = 1; i < from.size() && i < to.size(); ++i) {
        PF_ParamDef& src = from[static_cast<PF_ParamIndex>(i)];
        PF_ParamDef& dst = to[static_cast<PF_ParamIndex>(i)];
        if (src.param_type != PF_Param_ARBITRARY_DATA) {
            dst.u = src.u;
            continue;
        }
        ArbitraryHost arb(from.host(), src.u.arb_d.id);
        PF_Handle copy = nullptr;
        // Copied before the destination's old value is disposed, so a failed copy leaves that
        // parameter with a usable handle.
        if (const PF_Err err = arb.copy(src.u.arb_d.value, copy); err != PF_Err_NONE) {
            return err;
        }
        if (dst.u.arb_d.value != nullptr) {
            arb.dispose(dst.u.arb_d.value);
        }
        dst.u.arb_d.value = copy;
    }
    return PF_Err_NONE;
}

}  // namespace brenvallis::simhost
