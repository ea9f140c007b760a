# What `cmake --install` puts where (the folders are set at the top level).
# Installed programs look for the driver folder relative to their own.
set(ZR_PROGRAM_RPATH "$ORIGIN/${ZR_DRIVER_DIR_FROM_BIN}")

foreach(program zplot zjob)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "${ZR_PROGRAM_RPATH}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Every shared library of the platform stand-in, its sub-folders included.
function(zr_install_shared_libraries dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      install(TARGETS ${t} LIBRARY DESTINATION ${ZR_INSTALL_DRIVER_DIR})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zr_install_shared_libraries(${sub})
  endforeach()
endfunction()
foreach(dir IN LISTS ZR_MODULES)
  if(dir MATCHES "^platform/" AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    zr_install_shared_libraries(${CMAKE_SOURCE_DIR}/${dir})
  endif()
endforeach()

# The editions: plug-in, resource module and capability file of each.
get_property(ZR_PLUGINS GLOBAL PROPERTY ZR_PLUGINS)
foreach(plugin IN LISTS ZR_PLUGINS)
  install(TARGETS ${plugin} ${plugin}Res LIBRARY DESTINATION ${ZR_INSTALL_DRIVER_DIR})
  install(FILES ${CMAKE_BINARY_DIR}/bin/${plugin}.DRC DESTINATION ${ZR_INSTALL_DRIVER_DIR})
endforeach()

# The sample media databases, in the printer-driver folder.
get_property(ZR_SAMPLE_DATABASES GLOBAL PROPERTY ZR_SAMPLE_DATABASES)
if(ZR_SAMPLE_DATABASES)
  install(FILES ${ZR_SAMPLE_DATABASES} DESTINATION ${ZR_INSTALL_DATABASE_DIR})
endif()
