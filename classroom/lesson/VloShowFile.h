#pragma once

#include <QString>

#include <functional>

// Shows a file to the teacher in the desktop's file manager, selected in its folder. Asks the
// file manager over D-Bus (org.freedesktop.FileManager1.ShowItems); when no file manager answers
// there, opens the file's folder with the desktop's default handler. Tests replace the request.
class VloShowFile
{
public:
    using Handler = std::function<void(const QString& path)>;

    // `path` uses "/" as separator.
    static void show(const QString& path);
    // An empty handler brings back the desktop request.
    static void setHandler(Handler handler);

private:
    static bool showItemOverDBus(const QString& path);
    static Handler& handler();
};
