# cmake -DSOURCE_DIR=… -DOUTPUT=… -DVERSION=… -DFILES=a;b;… -P MakeTemplate.cmake
# Writes the catalogue template from the program's sources (C++) and its desktop files,
# sorted by text, without source locations and without a creation date, so that the
# template changes only when a text does (not when code moves between files).
set(cxx)
set(desktop)
set(metainfo)
foreach(file IN LISTS FILES)
  if(file MATCHES "\\.desktop(\\.in)?$")
    list(APPEND desktop ${file})
  elseif(file MATCHES "\\.(metainfo|appdata)\\.xml(\\.in)?$")
    list(APPEND metainfo ${file})
  else()
    list(APPEND cxx ${file})
  endif()
endforeach()

set(common --force-po --from-code=UTF-8 --no-location --sort-output --package-name=quindral
  --package-version=${VERSION} --copyright-holder=)
set(parts)
macro(extract name)
  # xgettext warns about the missing bug address each time: its messages count only
  # when it fails.
  execute_process(COMMAND xgettext ${common} ${ARGN} -o ${OUTPUT}.${name}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result ERROR_VARIABLE messages)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "xgettext failed on the ${name} files: ${messages}")
  endif()
  file(READ ${OUTPUT}.${name} part)
  string(REPLACE "charset=CHARSET" "charset=UTF-8" part "${part}")
  file(WRITE ${OUTPUT}.${name} "${part}")
  list(APPEND parts ${OUTPUT}.${name})
endmacro()

extract(cxx --language=C++ --keyword=Tr --keyword=TrPlural:1,2 --keyword=TrMark
  --add-comments=TRANSLATORS: ${cxx})
if(desktop)
  extract(desktop --language=Desktop -k -kName -kGenericName -kComment -kKeywords ${desktop})
endif()
if(metainfo)
  extract(metainfo ${metainfo})
endif()

execute_process(COMMAND msgcat --use-first -o ${OUTPUT}.all ${parts} RESULT_VARIABLE result
  ERROR_VARIABLE messages)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msgcat failed: ${messages}")
endif()
file(READ ${OUTPUT}.all text)
string(REPLACE "# SOME DESCRIPTIVE TITLE." "# The texts of Quindral, for translation." text "${text}")
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" text "${text}")
file(WRITE ${OUTPUT} "${text}")
file(REMOVE ${OUTPUT}.all ${parts})
