# Builds the Debian package with CPack, extracts it into a scratch root (dpkg -x) and runs the
# extracted programs there: tvxadmin makes a new embedded database, and vynhost, finding the
# control through the package's system registry alone, connects to it and prints a statement;
# the studio starts and opens an SQLite file.
#   cmake -DBUILD_DIR= -DWORK= -DPREFIX= -DBINDIR= -DDATADIR= -DMANDIR= -DSYSTEM_CONFIG_DIR=
#         -DCPACK= -DDPKG= -P PackageTest.cmake
function(run)
  cmake_parse_arguments(RUN "" "INPUT" "" ${ARGN})
  set(input)
  if(RUN_INPUT)
    set(input INPUT_FILE ${RUN_INPUT})
  endif()
  execute_process(COMMAND ${RUN_UNPARSED_ARGUMENTS} ${input}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${RUN_UNPARSED_ARGUMENTS}\n${output}\n${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/dist)
file(GLOB debs ${WORK}/dist/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${WORK}/dist, found: ${debs}")
endif()

set(root ${WORK}/root)
run(${DPKG} -x ${debs} ${root})
set(prefix ${root}${PREFIX})
foreach(file
    ${root}${SYSTEM_CONFIG_DIR}/vyntree/registry
    ${prefix}/${DATADIR}/applications/vynstudio.desktop
    ${prefix}/${DATADIR}/icons/hicolor/scalable/apps/vyntree.svg
    ${prefix}/${MANDIR}/man1/vynhost.1.gz ${prefix}/${MANDIR}/man1/tvxadmin.1.gz
    ${prefix}/${MANDIR}/man1/vynreg.1.gz ${prefix}/${MANDIR}/man1/vynstudio.1.gz
    ${prefix}/${BINDIR}/vynstudio ${prefix}/${BINDIR}/vynreg)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the package lacks ${file}")
  endif()
endforeach()
# The sample's sources come without its passwords.
if(NOT EXISTS ${prefix}/${DATADIR}/vyntree/samples/tvxd/build.cmake
   OR EXISTS ${prefix}/${DATADIR}/vyntree/samples/tvxd/passwords)
  message(FATAL_ERROR "the package should hold the sample's sources and no passwords")
endif()

# A new database made with the extracted tvxadmin; the passwords come on standard input.
file(WRITE ${WORK}/system-password "a system password\n")
file(WRITE ${WORK}/shop-password "a shop password\n")
file(WRITE ${WORK}/shop.sql "CREATE TABLE ITEMS (ITEM_ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL);\n")
set(tvxadmin ${prefix}/${BINDIR}/tvxadmin)
run(${tvxadmin} init ${WORK}/shop INPUT ${WORK}/system-password)
run(${tvxadmin} -d ${WORK}/shop add-user shop INPUT ${WORK}/shop-password)
run(${tvxadmin} -d ${WORK}/shop run SHOP ${WORK}/shop.sql)
file(WRITE ${WORK}/aliases "shop = ${WORK}/shop\n")

set(script [[
local tree = host.place("VynTreeControl.VynTreeView")
tree.DatabaseAlias = "shop"
tree.UserName = "SHOP"
tree.Password = io.read("l")
tree:ConnectToTarvex()
host.expand(tree, "Tarvex DB/SHOP")
host.click(tree, "Tarvex DB/SHOP/ITEMS")
print(tree:GetSQLStatement())
]])
run(${CMAKE_COMMAND} -E env --unset=VYN_REGISTRY XDG_CONFIG_HOME=${WORK}/config
    XDG_CONFIG_DIRS=${root}${SYSTEM_CONFIG_DIR} TVX_ALIASES=${WORK}/aliases
    ${prefix}/${BINDIR}/vynhost -e ${script}
    INPUT ${WORK}/shop-password)
if(NOT output STREQUAL "SELECT ITEM_ID, NAME FROM SHOP.ITEMS\n")
  message(FATAL_ERROR "vynhost from the package printed:\n${output}")
endif()

# The studio finds the control through the unpacked tree's own registry, with no XDG_CONFIG_DIRS
# naming it.
run(${CMAKE_COMMAND} -E env --unset=VYN_REGISTRY --unset=XDG_CONFIG_DIRS XDG_CONFIG_HOME=${WORK}/config
    XDG_DATA_HOME=${WORK}/data QT_QPA_PLATFORM=offscreen ${prefix}/${BINDIR}/vynstudio --quit-after 300)
# And it opens an SQLite file (the shop's own schema file) with the file class of that registry;
# one it cannot open would end it with status 1.
file(GLOB schema_files ${WORK}/shop/schemas/*.db)
list(GET schema_files 0 sqlite_file)
run(${CMAKE_COMMAND} -E env --unset=VYN_REGISTRY --unset=XDG_CONFIG_DIRS XDG_CONFIG_HOME=${WORK}/config
    XDG_DATA_HOME=${WORK}/data QT_QPA_PLATFORM=offscreen ${prefix}/${BINDIR}/vynstudio --quit-after 300 ${sqlite_file})
file(REMOVE_RECURSE ${WORK})
