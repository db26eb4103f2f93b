#pragma once

#include <QString>

#include <functional>

// Shows a file to the teacher in the desktop's file manager, selected in its folder. Asks the
// file manager over D-Bus (org.freedesktop.FileManager1.ShowItems); when no file manager answers
// there, opens the file's folder with the desktop's default handler. Tests replace the request.
class VloShowFile
{
public:
    // True when a file manager is known to show the file.
    using Handler = std::function<bool(const QString& path)>;

    // `path` uses "/" as separator. True when a file manager answered that it shows the file;
    // false when only the desktop's handler was asked, whose outcome cannot be seen (without a
    // file manager nothing opens), so the caller tells the teacher where the file is.
    static bool show(const QString& path);
    // An empty handler brings back the desktop request.
    static void setHandler(Handler handler);

private:
    static bool showItemOverDBus(const QString& path);
    static Handler& handler();
};
