# Writes the PTX text as a C++ string constant (a raw string literal, so the
# text is embedded byte for byte; the compiler adds the terminating NUL).
file(READ ${PTX} _text)
if(_text MATCHES "\\)BVPTX\"")
  message(FATAL_ERROR "the PTX text holds the literal's delimiter")
endif()
file(WRITE ${OUT}.tmp
     "// Generated from gpu/kernels/brenvallis_kernels.cu; do not edit.\n"
     "#include \"gpu/kernel_module.h\"\n\n"
     "namespace brenvallis::gpu {\n\n"
     "extern const char kKernelModuleText[] = R\"BVPTX(${_text})BVPTX\";\n\n"
     "}  // namespace brenvallis::gpu\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
