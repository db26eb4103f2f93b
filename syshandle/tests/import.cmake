# Tests of the class-list import and the teaching files.
vlo_add_qtest(tst_syshandle_csvreader SOURCES tst_syshandle_csvreader.cpp LIBS Vlo_SysHandle)
vlo_add_qtest(tst_syshandle_excelbase SOURCES tst_syshandle_excelbase.cpp XlsxWriter.cpp ZipFixture.cpp
    LIBS Vlo_SysHandle QuaZip::QuaZip TIMEOUT 600)
vlo_add_qtest(tst_syshandle_safeunzip SOURCES tst_syshandle_safeunzip.cpp ZipFixture.cpp
    LIBS Vlo_SysHandle QuaZip::QuaZip)
vlo_add_qtest(tst_syshandle_classimport SOURCES tst_syshandle_classimport.cpp XlsxWriter.cpp ZipFixture.cpp
    TestAppFolder.h KeyedDatabase.h LIBS Vlo_SysHandle QuaZip::QuaZip syshandle_test_db TIMEOUT 600)
vlo_add_qtest(tst_syshandle_teachfile SOURCES tst_syshandle_teachfile.cpp ZipFixture.cpp TestAppFolder.h KeyedDatabase.h
    LIBS Vlo_SysHandle Vlo_ItemJson QuaZip::QuaZip syshandle_test_db)
