# Writes IN as `extern const std::string_view NAME` into OUT.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR len "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
file(WRITE "${OUT}" "#include <string_view>\n"
  "namespace { constexpr char data[] = {${body} 0}; }\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}{data, ${len}};\n")
