<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MainUI</name>
    <message>
        <source>Exit System</source>
        <translation>退出系统</translation>
    </message>
    <message>
        <source>student</source>
        <translation>学生</translation>
    </message>
    <message>
        <source>title</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>do you want to quit?</source>
        <translation>确定要退出吗？</translation>
    </message>
</context>
<context>
    <name>VloSysTipWidget</name>
    <message>
        <source>Is being converted, current page </source>
        <translation>正在转换，当前页 </translation>
    </message>
    <message>
        <source>, total pages </source>
        <translation>，总页数 </translation>
    </message>
</context>
</TS>
