# Installs the build under a fresh prefix and runs the installed tiraven-cli as a new user
# would: without --files it must seed the user's own Files folder from share/tiraven/Files
# and read the classifiers from there. Arguments: -DBUILD=<build dir> -DWORK=<scratch dir>.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

include(GNUInstallDirs)
foreach(path
    ${CMAKE_INSTALL_BINDIR}/tiraven-cli
    ${CMAKE_INSTALL_DATADIR}/tiraven/Files/VUZlevels.xml
    ${CMAKE_INSTALL_DATADIR}/tiraven/Files/VUZSchools.xml
    ${CMAKE_INSTALL_DATADIR}/applications/tiraven.desktop
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps/tiraven.svg
    ${CMAKE_INSTALL_DATADIR}/mime/packages/tiraven.xml
    ${CMAKE_INSTALL_DATADIR}/metainfo/ru.tiraven.tiraven.metainfo.xml)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# A register of one record of the sample classifiers, in the user's home.
set(home ${WORK}/home)
file(MAKE_DIRECTORY ${home})
string(ASCII 15 sep)
file(WRITE ${home}/r.diplom
  "1${sep}0${sep}0${sep}Ivanov${sep}Ivan${sep}-${sep}2002${sep}2007${sep}30.06.2007${sep}AB${sep}0000001${sep}-${sep}-${sep}-${sep}-${sep}1\r\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_DATA_HOME=${home}/data
    ${prefix}/${CMAKE_INSTALL_BINDIR}/tiraven-cli check r.diplom
  WORKING_DIRECTORY ${home}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installed tiraven-cli check: exit ${rc}\n${out}\n${err}")
endif()
set(own ${home}/data/tiraven/Files)
file(READ ${prefix}/${CMAKE_INSTALL_DATADIR}/tiraven/Files/VUZSchools.xml installed HEX)
file(READ ${own}/VUZSchools.xml seeded HEX)
if(NOT installed STREQUAL seeded)
  message(FATAL_ERROR "the user's folder ${own} was not seeded from the installed classifiers")
endif()
