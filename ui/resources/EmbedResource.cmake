# vessin_embed_resource(<target> <name> [<file>])
# Compiles the bytes of <file> into <target> as a named block with its length:
#   const unsigned char <name>[]  (followed by one 0 byte that the length leaves out)
#   const int32_t <name>_size
# Without a file the block is empty (length 0). The bytes are assembled in with .incbin, so a
# large font costs no compile time; the object is rebuilt when the file changes. The symbols are
# hidden: they never leave the module they are linked into.
function(vessin_embed_resource target name)
  set(file "${ARGV2}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/resources/${name}.cpp")
  if(file)
    set(bytes ".incbin \\\"${file}\\\"\\n")
  else()
    set(bytes "")
  endif()
  file(CONFIGURE OUTPUT "${out}" CONTENT "// Generated: the embedded resource ${name}.
asm(\".section .rodata.vessin_resources,\\\"a\\\",@progbits\\n\"
    \".global ${name}\\n.hidden ${name}\\n.type ${name}, @object\\n.balign 16\\n${name}:\\n\"
    \"${bytes}\"
    \"${name}_end:\\n.byte 0\\n\"
    \".global ${name}_size\\n.hidden ${name}_size\\n.type ${name}_size, @object\\n.balign 4\\n${name}_size:\\n\"
    \".long ${name}_end - ${name}\\n\"
    \".previous\\n\");
" @ONLY)
  target_sources(${target} PRIVATE "${out}")
  if(file)
    set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${file}")
  endif()
endfunction()
