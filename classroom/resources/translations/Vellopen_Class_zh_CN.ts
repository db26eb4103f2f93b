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
    <name>VloClassMainWindow</name>
    <message>
        <source>The lesson is closing, please wait</source>
        <translation>课堂正在关闭，请稍候</translation>
    </message>
</context>
<context>
    <name>VloModeResults</name>
    <message>
        <source>do you want clear all?</source>
        <translation>确定要清空全部吗？</translation>
    </message>
    <message>
        <source>do you want clear?</source>
        <translation>确定要清空吗？</translation>
    </message>
    <message>
        <source>title</source>
        <translation>提示</translation>
    </message>
</context>
<context>
    <name>VloScreenRecording</name>
    <message>
        <source>tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>record finished</source>
        <translation>录制完成</translation>
    </message>
    <message>
        <source>The recording is saved in the folder %1</source>
        <translation>录制文件已保存在文件夹 %1</translation>
    </message>
</context>
<context>
    <name>VloTeachFiles</name>
    <message>
        <source>export vlo resource file</source>
        <translation>导出教学资源文件</translation>
    </message>
    <message>
        <source>Resource Files (*.vlofile)</source>
        <translation>资源文件 (*.vlofile)</translation>
    </message>
    <message>
        <source>The export process has failed the file operation. Please try again!</source>
        <translation>导出过程中文件操作失败，请重试！</translation>
    </message>
    <message>
        <source>export finished</source>
        <translation>导出完成</translation>
    </message>
    <message>
        <source>export fail</source>
        <translation>导出失败</translation>
    </message>
    <message>
        <source>select vlores</source>
        <translation>选择教学资源</translation>
    </message>
    <message>
        <source>VloRes Files (*.vlofile)</source>
        <translation>教学资源文件 (*.vlofile)</translation>
    </message>
    <message>
        <source>import fail</source>
        <translation>导入失败</translation>
    </message>
    <message>
        <source>import finished</source>
        <translation>导入完成</translation>
    </message>
    <message>
        <source>title</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>load teach res error!</source>
        <translation>加载教学资源出错！</translation>
    </message>
</context>
<context>
    <name>VloDocumentPages</name>
    <message>
        <source>title</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The current document is being converted, please wait for the conversion of the document after the conversion</source>
        <translation>当前文档正在转换，请等待转换完成后再打开文档</translation>
    </message>
    <message>
        <source>Open Documents</source>
        <translation>打开文档</translation>
    </message>
    <message>
        <source>teach Files (*.doc *.docx *.ppt *.pptx *.pdf)</source>
        <translation>教案文件 (*.doc *.docx *.ppt *.pptx *.pdf)</translation>
    </message>
    <message>
        <source>The file has been converted and re-converted!</source>
        <translation>该文件已转换过，是否重新转换？</translation>
    </message>
    <message>
        <source>reload finished</source>
        <translation>加载完成</translation>
    </message>
    <message>
        <source>waiting convert</source>
        <translation>等待转换</translation>
    </message>
    <message>
        <source>convert error</source>
        <translation>转换失败</translation>
    </message>
    <message>
        <source>convert success</source>
        <translation>转换成功</translation>
    </message>
    <message>
        <source>convert fininshed</source>
        <translation>转换完成</translation>
    </message>
    <message>
        <source>Please install LibreOffice to convert documents</source>
        <translation>请安装 LibreOffice 以转换文档</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>未知错误</translation>
    </message>
</context>
<context>
    <name>VloInteractionModeControl</name>
    <message>
        <source>Student window loading failed, please click the student button to try again</source>
        <translation>学生窗口加载失败，请点击学生按钮重试</translation>
    </message>
    <message>
        <source>title</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>please insert gateway</source>
        <translation>请插入网关</translation>
    </message>
    <message>
        <source>The student canvas window is still loading. Please click the Student button later</source>
        <translation>学生画布窗口正在加载，请稍后再点击学生按钮</translation>
    </message>
    <message>
        <source>The student canvas window is still loading. The write round will open when it has loaded</source>
        <translation>学生画布窗口正在加载，加载完成后将开始书写</translation>
    </message>
    <message>
        <source>The student canvas window is still loading. The vote round will open when it has loaded</source>
        <translation>学生画布窗口正在加载，加载完成后将开始投票</translation>
    </message>
</context>
<context>
    <name>VloLessonPages</name>
    <message>
        <source>title</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>cut image fail</source>
        <translation>截取缩略图失败</translation>
    </message>
    <message>
        <source>load trails error!</source>
        <translation>加载笔迹失败！</translation>
    </message>
    <message>
        <source>current page is first page</source>
        <translation>当前页已是第一页</translation>
    </message>
    <message>
        <source>current is last , can you new page?</source>
        <translation>当前已是最后一页，是否新建一页？</translation>
    </message>
    <message>
        <source>new page fail!</source>
        <translation>新建页失败！</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>打开图片</translation>
    </message>
    <message>
        <source>Image Files (*.png *.jpg *.bmp)</source>
        <translation>图片文件 (*.png *.jpg *.bmp)</translation>
    </message>
    <message>
        <source>open image fail</source>
        <translation>打开图片失败</translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation>保存图片</translation>
    </message>
    <message>
        <source>Image Files (*.jpg)</source>
        <translation>图片文件 (*.jpg)</translation>
    </message>
    <message>
        <source>save image fail</source>
        <translation>保存图片失败</translation>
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
<context>
    <name>VloTrailFailureTip</name>
    <message>
        <source>strokes cannot be saved: the disk is full</source>
        <translation>笔迹无法保存：磁盘已满</translation>
    </message>
    <message>
        <source>strokes cannot be saved: the lesson store cannot be written</source>
        <translation>笔迹无法保存：课堂数据无法写入</translation>
    </message>
</context>
<context>
    <name>BrowerWidget</name>
    <message>
        <source>vloplayer</source>
        <translation>播放器</translation>
    </message>
    <message>
        <source>export mp4 file</source>
        <translation>导出MP4文件</translation>
    </message>
    <message>
        <source>mp4 Files (*.mp4)</source>
        <translation>MP4文件 (*.mp4)</translation>
    </message>
</context>
<context>
    <name>BrowserEventDelegate</name>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>剪切</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>粘贴</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Open link in new tab</source>
        <translation>在新标签页中打开链接</translation>
    </message>
    <message>
        <source>Copy link address</source>
        <translation>复制链接地址</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>后退</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>前进</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>重新加载</translation>
    </message>
</context>
<context>
    <name>VideoExport</name>
    <message>
        <source>export mp4 file</source>
        <translation>导出MP4文件</translation>
    </message>
    <message>
        <source>mp4 Files (*.mp4)</source>
        <translation>MP4文件 (*.mp4)</translation>
    </message>
    <message>
        <source>export fail</source>
        <translation>导出失败</translation>
    </message>
</context>
</TS>
