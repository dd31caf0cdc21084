# Writes a C++ source that holds the bytes of a file as an array.
#   cmake -DENTRADA=<file> -DSAIDA=<source> -DSIMBOLO=<name> -P EmbutirRecurso.cmake
file(READ "${ENTRADA}" _hex HEX)
string(LENGTH "${_hex}" _n)
math(EXPR _tamanho "${_n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" _bytes "${_bytes}")
file(WRITE "${SAIDA}.tmp"
"// Generated from ${ENTRADA}; do not edit.\n#include <cstddef>\n"
"extern \"C\" const unsigned char ${SIMBOLO}[] = {\n${_bytes}0x00};\n"
"extern \"C\" const std::size_t ${SIMBOLO}_tamanho = ${_tamanho};\n")
file(COPY_FILE "${SAIDA}.tmp" "${SAIDA}" ONLY_IF_DIFFERENT)
file(REMOVE "${SAIDA}.tmp")
