# Page pictures of a converted document: decoded in this process as before, and by decoder
# processes as now.
vlo_add_bench(bench_page_pictures
    SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_page_pictures.cpp
    LIBS VloPictureClient Vlo_CanvasWidget VloTestBase)
