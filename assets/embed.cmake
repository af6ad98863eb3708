# cmake -DIN=<file> -DOUT=<file.cpp> -P embed.cmake
# Writes the bytes of IN as the definitions declared in panel.h.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes to a line keeps the generated file readable in a debugger.
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}
  "// Generated from panel.jpg by embed.cmake; do not edit.\n"
  "#include \"panel.h\"\n\n"
  "const unsigned char KORVOPANEL_JPG[] = {\n${bytes}\n};\n"
  "const unsigned int KORVOPANEL_JPG_len = ${size};\n")
