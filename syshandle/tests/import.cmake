# Tests of the class-list import and the teaching files.
set(vlo_import_tests ${CMAKE_CURRENT_LIST_DIR})

vlo_add_qtest(tst_csvreader SOURCES ${vlo_import_tests}/tst_csvreader.cpp LIBS Vlo_SysHandle)
vlo_add_qtest(tst_excelbase SOURCES ${vlo_import_tests}/tst_excelbase.cpp ${vlo_import_tests}/XlsxWriter.cpp
    ${vlo_import_tests}/ZipFixture.cpp
    LIBS Vlo_SysHandle QuaZip::QuaZip TIMEOUT 600)
vlo_add_qtest(tst_safeunzip SOURCES ${vlo_import_tests}/tst_safeunzip.cpp ${vlo_import_tests}/ZipFixture.cpp
    LIBS Vlo_SysHandle QuaZip::QuaZip)
