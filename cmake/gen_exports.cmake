# Turns one .def export list into:
#   OUT_MAP: an ELF version script exporting exactly the listed names;
#   OUT_SRC: the module-information section (ordinal table, version, build date)
#            that the platform layer reads to resolve a symbol by ordinal;
#   OUT_RC:  the Windows version resource.
file(STRINGS ${DEF} lines)
set(names "")
set(table "")
set(defsyms "")
set(in_exports FALSE)
foreach(line IN LISTS lines)
  string(REGEX REPLACE ";.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^EXPORTS$")
    set(in_exports TRUE)
    continue()
  endif()
  if(line MATCHES "^LIBRARY")
    continue()
  endif()
  if(NOT in_exports)
    continue()
  endif()
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)(=([A-Za-z_][A-Za-z0-9_]*))?[ \t]+@([0-9]+)")
    message(FATAL_ERROR "${DEF}: cannot read export line '${line}'")
  endif()
  set(ext ${CMAKE_MATCH_1})
  set(int ${CMAKE_MATCH_3})
  set(ord ${CMAKE_MATCH_4})
  list(APPEND names ${ext})
  if(int)
    string(APPEND defsyms "--defsym=${ext}=${int}\n")
  endif()
  string(APPEND table "@${ord} ${ext}\\n")
endforeach()
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${DEF}: no exports")
endif()

set(map "{\n  global:\n")
foreach(n IN LISTS names)
  string(APPEND map "    ${n};\n")
endforeach()
string(APPEND map "  local: *;\n};\n")
file(WRITE ${OUT_MAP} "${map}")
# Aliases (NAME=INTERNAL) become linker symbol definitions on ELF.
file(WRITE ${OUT_LD} "${defsyms}")

string(REPLACE "." ";" v "${VERSION}")
list(LENGTH v vl)
while(vl LESS 4)
  list(APPEND v 0)
  list(LENGTH v vl)
endwhile()
list(GET v 0 v0)
list(GET v 1 v1)
list(GET v 2 v2)
list(GET v 3 v3)

file(WRITE ${OUT_SRC}
"// Generated from ${DEF}.\n"
"#if !defined(_WIN32)\n"
"extern \"C\" __attribute__((used, section(\"olk_modinfo\"), visibility(\"hidden\")))\n"
"const char olk_modinfo_${NAME}[] =\n"
"    \"OLKMODINFO\\n\"\n"
"    \"name ${NAME}\\n\"\n"
"    \"version ${v0}.${v1}.${v2}.${v3}\\n\"\n"
"    \"built ${BUILD_DATE}\\n\"\n"
"    \"${table}\"\n"
"    \"END\\n\";\n"
"#endif\n")

file(WRITE ${OUT_RC}
"1 VERSIONINFO\n"
"FILEVERSION ${v0},${v1},${v2},${v3}\n"
"PRODUCTVERSION ${v0},${v1},${v2},${v3}\n"
"BEGIN\n"
"  BLOCK \"StringFileInfo\"\n"
"  BEGIN\n"
"    BLOCK \"040904b0\"\n"
"    BEGIN\n"
"      VALUE \"FileVersion\", \"${v0}.${v1}.${v2}.${v3}\"\n"
"      VALUE \"ProductVersion\", \"${v0}.${v1}.${v2}.${v3}\"\n"
"      VALUE \"InternalName\", \"${NAME}\"\n"
"      VALUE \"BuildDate\", \"${BUILD_DATE}\"\n"
"    END\n"
"  END\n"
"  BLOCK \"VarFileInfo\"\n"
"  BEGIN\n"
"    VALUE \"Translation\", 0x409, 1200\n"
"  END\n"
"END\n")
