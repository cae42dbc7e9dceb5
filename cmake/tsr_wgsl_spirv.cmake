# tsr_wgsl_spirv(out_var INPUT file NAMESPACE ns PREFIX p ENTRIES e...):
# compiles a WGSL module at build time with the tree's own front end and puts
# the generated .cpp (one `std::span<const std::uint32_t> ns::p_e_spirv()` per
# entry point) in out_var for a target's SOURCES. The `wgsl-spirv` tool is
# platform/wgsl's; the module is compiled again whenever it changes.
function(tsr_wgsl_spirv out_var)
  cmake_parse_arguments(ARG "" "INPUT;NAMESPACE;PREFIX" "ENTRIES" ${ARGN})
  get_filename_component(input "${ARG_INPUT}" ABSOLUTE)
  get_filename_component(stem "${input}" NAME_WE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/generated/${stem}_shader.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
    COMMAND wgsl-spirv "${input}" "${output}" ${ARG_NAMESPACE} ${ARG_PREFIX} ${ARG_ENTRIES}
    DEPENDS wgsl-spirv "${input}"
    COMMENT "Compiling ${stem}.wgsl"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
