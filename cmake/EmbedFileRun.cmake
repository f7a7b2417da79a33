# Script half of embed_file() and embed_files(): writes the bytes of each of INPUTS ('|'-separated)
# as a C++ array, and SYMBOL as a span of the one array (SHAPE SINGLE) or of all of them (TABLE).
string(REPLACE "|" ";" inputs "${INPUTS}")
set(arrays "")
set(rows "")
set(index 0)
foreach(input IN LISTS inputs)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char data${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND rows "    std::span<const unsigned char>{data${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

if(SHAPE STREQUAL "TABLE")
  set(type "std::span<const std::span<const unsigned char>>")
  string(APPEND arrays "const std::span<const unsigned char> table[] = {\n${rows}};\n")
  set(value "table")
else()
  set(type "std::span<const unsigned char>")
  set(value "data0")
endif()

file(WRITE "${OUTPUT_DIR}/${SYMBOL}.h"
"#pragma once
#include <span>
extern const ${type} ${SYMBOL};
")
file(WRITE "${OUTPUT_DIR}/${SYMBOL}.cpp"
"#include \"${SYMBOL}.h\"
namespace {
${arrays}}
const ${type} ${SYMBOL}{${value}};
")
