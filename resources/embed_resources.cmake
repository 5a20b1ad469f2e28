# cmake -DOUTPUT=file.cpp -DENTRIES="type|name|path;..." -P embed_resources.cmake
# Writes a C++ file that defines pixvue::EmbeddedResources(): each file's bytes as an array,
# with its resource type and name, the table that the Linux window program hands its window
# system (the same files as pixvue.rc names).
set(body "")
set(table "")
set(index 0)
foreach(entry IN LISTS ENTRIES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 type)
  list(GET parts 1 name)
  list(GET parts 2 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 24 bytes, so that the file stays readable in a diff tool.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "constexpr std::uint8_t kResource${index}[${size}] = {\n    ${bytes}\n};\n\n")
  string(APPEND table "    {${type}, \"${name}\", kResource${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
"// Made by resources/embed_resources.cmake from the program's resource files: do not edit.
#include \"resources/embedded_resources.h\"

namespace pixvue {
namespace {

${body}constexpr ResourceEntry kTable[] = {
${table}};

}  // namespace

std::span<const ResourceEntry> EmbeddedResources() {
  return kTable;
}

}  // namespace pixvue
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
