# tsr_embed(out_var INPUT file NAMESPACE ns FUNCTION name): generates a .cpp
# defining `std::string_view ns::name()` over the bytes of `file`, and puts
# the generated path in out_var for a target's SOURCES. The file is read
# again whenever it changes, so data shipped inside the program stays one
# reviewed source file rather than a hand-kept C++ array.
set(TSR_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(tsr_embed out_var)
  cmake_parse_arguments(ARG "" "INPUT;NAMESPACE;FUNCTION" "" ${ARGN})
  get_filename_component(input "${ARG_INPUT}" ABSOLUTE)
  get_filename_component(stem "${input}" NAME)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${stem}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DTSR_EMBED_INPUT=${input} -DTSR_EMBED_OUTPUT=${output}
            -DTSR_EMBED_NAMESPACE=${ARG_NAMESPACE} -DTSR_EMBED_FUNCTION=${ARG_FUNCTION}
            -P "${TSR_EMBED_SCRIPT}"
    DEPENDS "${input}" "${TSR_EMBED_SCRIPT}"
    COMMENT "Embedding ${stem}"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# Script mode: write the generated file.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED TSR_EMBED_INPUT)
  file(READ "${TSR_EMBED_INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line keeps the generated file readable in a debugger.
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1 " hex "${hex}")
  string(REGEX REPLACE "([^ ]+ [^ ]+ [^ ]+ [^ ]+ )" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPLACE " " "" bytes "${bytes}")
  get_filename_component(stem "${TSR_EMBED_INPUT}" NAME)
  file(WRITE "${TSR_EMBED_OUTPUT}.tmp"
"// Generated at build time from ${stem}; edit the source file instead.
#include <cstddef>
#include <string_view>

namespace ${TSR_EMBED_NAMESPACE} {

std::string_view ${TSR_EMBED_FUNCTION}();

namespace {
// One byte more than the file, so the array is never empty.
constexpr unsigned char kBytes[${size} + 1] = {
${bytes}0};
}  // namespace

std::string_view ${TSR_EMBED_FUNCTION}() { return {reinterpret_cast<const char*>(kBytes), ${size}}; }

}  // namespace ${TSR_EMBED_NAMESPACE}
")
  file(RENAME "${TSR_EMBED_OUTPUT}.tmp" "${TSR_EMBED_OUTPUT}")
endif()
