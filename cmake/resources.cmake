# The resource compiler: files compiled into a program's resource table, found at run time
# with FindResourceW / LoadResource / LoadIconW / LoadBitmapW.
#
#   devsw_add_resources(<target> [MADE_BY <custom target>] <TYPE> <number> <file> [...])
#
# MADE_BY names the one target whose rule writes generated files of the list: the table is
# compiled only after that target ran, so no second rule ever writes the same file.
# TYPE is ICON (an .ico file, found as the icon group), BITMAP (a .bmp file; stored without its
# file header, as a bitmap resource is), RCDATA (raw bytes), DIALOG (a binary dialog template)
# or a resource type number. Relative paths are taken from the calling CMakeLists.txt's folder.
# The entries register themselves when the program starts; for a library target they are
# linked into every program that links the library.
set(DEVSW_EMBED_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resources.cmake)

function(devsw_add_resources target)
  set(args ${ARGN})
  set(made_by "")
  list(GET args 0 first)
  if(first STREQUAL "MADE_BY")
    list(GET args 1 made_by)
    list(REMOVE_AT args 0 1)
  endif()
  list(LENGTH args count)
  math(EXPR remainder "${count} % 3")
  if(count EQUAL 0 OR NOT remainder EQUAL 0)
    message(FATAL_ERROR "devsw_add_resources(${target}): expected TYPE NUMBER FILE triples")
  endif()
  set(type_ICON 14)
  set(type_BITMAP 2)
  set(type_RCDATA 10)
  set(type_DIALOG 5)
  set(manifest "")
  set(files "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET args ${i} type)
    list(GET args ${j} number)
    list(GET args ${k} file)
    if(DEFINED type_${type})
      set(type_number ${type_${type}})
    elseif(type MATCHES "^[0-9]+$")
      set(type_number ${type})
    else()
      message(FATAL_ERROR "devsw_add_resources(${target}): unknown resource type ${type}")
    endif()
    if(NOT number MATCHES "^[0-9]+$" OR number GREATER 65535)
      message(FATAL_ERROR "devsw_add_resources(${target}): resource number ${number} is not 0-65535")
    endif()
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(skip 0)
    if(type STREQUAL "BITMAP")
      set(skip 14)
    endif()
    string(APPEND manifest "${type_number} ${number} ${skip} ${path}\n")
    list(APPEND files ${path})
  endforeach()

  set(manifest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.txt)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  file(GENERATE OUTPUT ${manifest_file} CONTENT "${manifest}")
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -DOUTPUT=${source} -DMODULE=${target}
            -P ${DEVSW_EMBED_RESOURCES_SCRIPT}
    DEPENDS ${files} ${manifest_file} ${DEVSW_EMBED_RESOURCES_SCRIPT} ${made_by}
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)

  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${source})
  else()
    # An object file that every program linking the library links in whole, so that the
    # entries' registration is not dropped as unreferenced.
    add_library(${target}_resources OBJECT ${source})
    target_link_libraries(${target}_resources PRIVATE platform_headers)
    target_sources(${target} INTERFACE $<TARGET_OBJECTS:${target}_resources>)
    add_dependencies(${target} ${target}_resources)
    if(made_by)
      add_dependencies(${target}_resources ${made_by})
    endif()
  endif()
  if(made_by)
    add_dependencies(${target} ${made_by})
  endif()
  if(TARGET platform_gui)
    target_link_libraries(${target} PUBLIC platform_gui)
  endif()
endfunction()
