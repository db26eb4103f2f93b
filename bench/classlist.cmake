# A hostile class-list spreadsheet opened as the import opens it.
vlo_add_bench(bench_classlist SOURCES bench_classlist.cpp LIBS Vlo_SysHandle QuaZip::QuaZip)
