# kova_fx_plugin(Name skin): an effect plug-in on the effect frame, made from its folder's
#   factory-programs.txt  the factory bank (kova_run_tool fxbank); its image for tests is
#                         ${KOVA_<SKIN>_FACTORY_INC} after the target kova_<skin>_factory
#   Kova<Name>.cpp        the effect as a library, kova_<skin> (tests, benchmarks)
#   Entry.cpp, win/<Name>Editor.cpp  the plug-in DLL Kova<Name> with its editor and bank
include_guard(GLOBAL)

function(kova_fx_plugin name skin)
  set(bank ${CMAKE_CURRENT_BINARY_DIR}/${name}Factory.fxb)
  set(bank_inc ${CMAKE_CURRENT_BINARY_DIR}/${name}Factory.inc)
  kova_run_tool(TOOL fxbank OUTPUT ${bank} ${bank_inc}
                ARGS ${CMAKE_CURRENT_SOURCE_DIR}/factory-programs.txt ${bank} ${bank_inc}
                DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/factory-programs.txt
                COMMENT "Kova${name} factory bank")
  add_custom_target(kova_${skin}_factory DEPENDS ${bank} ${bank_inc})
  string(TOUPPER ${skin} upper)
  set_property(GLOBAL PROPERTY KOVA_${upper}_FACTORY_INC ${bank_inc})

  kova_library(kova_${skin} SOURCES Kova${name}.cpp LIBS kova_fx_frame)
  if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The AVX render copies keep 256-bit values on the stack, which MinGW's GCC does not align
    # to 32 bytes: its aligned vector moves are assembled as unaligned ones.
    target_compile_options(kova_${skin} PRIVATE -Wa,-muse-unaligned-vector-move)
  endif()

  if(WIN32)
    set(KOVA_FACTORY_BANK ${bank})
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/Kova${name}.rc)
    configure_file(${KOVA_ROOT}/plugins/fxframe/KovaFxPlugin.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${bank})
    kova_plugin(Kova${name} FOLDER PluginEffects SOURCES Entry.cpp ${rc} LIBS kova_${skin})
    kova_plugin_editor(Kova${name} FX SKIN ${skin} SOURCES win/${name}Editor.cpp)
  endif()
endfunction()
