# The HP model table: generated at build time from Debian's hpijs model list,
# keeping only the models whose device name the kit (hpijs) can select.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(HPIJS_DRV /usr/share/cups/drv/hpijs.drv)

add_executable(hp_family_probe ${CMAKE_CURRENT_SOURCE_DIR}/HpFamilyProbe.cpp)
target_link_libraries(hp_family_probe PRIVATE platform_apdk)

add_custom_command(
  OUTPUT ${KESTROVA_RESOURCES}/ijs_hplip.dat
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/hpijs_models.py
          --drv ${HPIJS_DRV} --probe $<TARGET_FILE:hp_family_probe> --out ${KESTROVA_RESOURCES}/ijs_hplip.dat
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/hpijs_models.py ${HPIJS_DRV} hp_family_probe
  COMMENT "Generating Resources/ijs_hplip.dat from the hpijs model list"
  VERBATIM)
add_custom_target(hp_model_table ALL DEPENDS ${KESTROVA_RESOURCES}/ijs_hplip.dat)
foreach(t unit_tests hp_apdk_test kestrova)
  if(TARGET ${t})
    add_dependencies(${t} hp_model_table)
  endif()
endforeach()
