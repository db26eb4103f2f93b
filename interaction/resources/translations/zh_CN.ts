<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MainUI</name>
    <message>
        <source>student</source>
        <translation>同学</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>Open Image</source>
        <translation>打开图片</translation>
    </message>
    <message>
        <source>Image Files (*.png *.jpg *.bmp *.doc *.docx *.ppt *.pptx *.pdf)</source>
        <translation>图片文件 (*.png *.jpg *.bmp *.doc *.docx *.ppt *.pptx *.pdf)</translation>
    </message>
</context>
<context>
    <name>VloClassInfoData</name>
    <message>
        <source>Student</source>
        <translation>学生</translation>
    </message>
</context>
<context>
    <name>VloDeviceNodeStatusDS</name>
    <message>
        <source>Group</source>
        <translation>组</translation>
    </message>
</context>
<context>
    <name>VloDeviceNodeWidget</name>
    <message>
        <source>Online</source>
        <translation>在线：</translation>
    </message>
    <message>
        <source>People</source>
        <translation>人</translation>
    </message>
</context>
</TS>
