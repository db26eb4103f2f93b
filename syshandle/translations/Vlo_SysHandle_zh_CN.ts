<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <location filename="../VloClass.cpp" line="21"/>
        <source>tempClass</source>
        <translation>临时班级</translation>
    </message>
    <message>
        <location filename="../VloClass.cpp" line="116"/>
        <source>Student</source>
        <translation>学生</translation>
    </message>
    <message>
        <location filename="../VloClass.cpp" line="144"/>
        <source>Group</source>
        <translation>组</translation>
    </message>
</context>
</TS>
