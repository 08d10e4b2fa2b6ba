// Arbitrary-data parameters: the callback selectors and the extra record of
// PF_Cmd_ARBITRARY_CALLBACK.
#pragma once

#include "sdk/ae_types.h"

// The selector tells which member of the union in PF_ArbParamsExtra is valid for the call.
typedef A_long PF_FunctionSelector;
enum : PF_FunctionSelector {
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC = 1,
    PF_Arbitrary_COPY_FUNC = 2,
    PF_Arbitrary_FLAT_SIZE_FUNC = 3,
    PF_Arbitrary_FLATTEN_FUNC = 4,
    PF_Arbitrary_UNFLATTEN_FUNC = 5,
    PF_Arbitrary_INTERP_FUNC = 6,
    PF_Arbitrary_COMPARE_FUNC = 7,
    PF_Arbitrary_PRINT_SIZE_FUNC = 8,
    PF_Arbitrary_PRINT_FUNC = 9,
    PF_Arbitrary_SCAN_FUNC = 10,
};

// The callee writes this through compareP; its PF_Err return value reports failure only, never the
// outcome of the comparison.
typedef A_long PF_ArbCompareResult;
enum : PF_ArbCompareResult {
    PF_ArbCompare_EQUAL = 0,
    PF_ArbCompare_LESS = 1,
    PF_ArbCompare_MORE = 2,
    PF_ArbCompare_NOT_EQUAL = 3,
};

typedef A_long PF_ArbPrintFlags;
enum : PF_ArbPrintFlags {
    PF_ArbPrint_NONE = 0,
    PF_ArbPrint_ABBREVIATED = 0x1,
};

extern "C" {

// The union members overlap, so read only the one that which_function selects. The same field can
// sit at different places: buf_sizeLu follows the handle in flatten_func_params but precedes the
// data pointer in unflatten_func_params.
typedef struct {
    PF_FunctionSelector which_function;
    A_short id;
    // Fills the header to 8 bytes (4 + 2 + 2), so the pointers in the union start aligned on
    // 64-bit builds.
    A_short padding;
    union {
        struct {
            void* refconPV;
            // A pointer to a handle is an output: the callee creates the value and stores its
            // handle here. A plain PF_ArbitraryH, as in dispose, is an existing value.
            PF_ArbitraryH* arbPH;
        } new_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
        } dispose_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH src_arbH;
            PF_ArbitraryH* dst_arbPH;
        } copy_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            // The size reported here is what the host allocates for the flatten call that follows,
            // where it comes back as buf_sizeLu; the two answers must agree for the same value.
            A_u_long* flat_data_sizePLu;
        } flat_size_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long buf_sizeLu;
            void* flat_dataPV;
        } flatten_func_params;
        struct {
            void* refconPV;
            A_u_long buf_sizeLu;
            const void* flat_dataPV;
            PF_ArbitraryH* arbPH;
        } unflatten_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH left_arbH;
            PF_ArbitraryH right_arbH;
            // Position between the two values: 0 is the left one and 1 the right one.
            PF_FpLong tF;
            PF_ArbitraryH* interpPH;
        } interp_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH a_arbH;
            PF_ArbitraryH b_arbH;
            PF_ArbCompareResult* compareP;
        } compare_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            // Sizes the text buffer that the print call then receives with print_sizeLu as its
            // limit.
            A_u_long* print_sizePLu;
        } print_size_func_params;
        struct {
            void* refconPV;
            PF_ArbPrintFlags print_flags;
            PF_ArbitraryH arbH;
            A_u_long print_sizeLu;
            A_char* print_bufferPC;
        } print_func_params;
        struct {
            void* refconPV;
            const A_char* bufPC;
            // Bounds the text in bufPC; read no further than this count.
            A_u_long bytes_to_scanLu;
            PF_ArbitraryH* arbPH;
        } scan_func_params;
    } u;
} PF_ArbParamsExtra;

}  // extern "C"
