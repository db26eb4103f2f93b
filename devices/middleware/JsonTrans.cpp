/*
 * Streams the strokes through a rapidjson writer into a buffer, one array per stroke and one
 * object per point, then copies the finished text out.
 */
#include "JsonTrans.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

bool JsonTrans::createCanvasItemJson(const QVector<QList<int>>& strokes, std::string& out)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("Trace");
    writer.StartArray();
    for (const QList<int>& stroke : strokes) {
        writer.StartArray();
        for (int packed : stroke) {
            writer.StartObject();
            writer.Key("x");
            // For example, 3276810 is (100 << 15) | 10 and gives x 100, y 10.
            writer.Int((packed >> 15) & 0x7FFF);
            writer.Key("y");
            writer.Int(packed & 0x7FFF);
            writer.EndObject();
        }
        writer.EndArray();
    }
    writer.EndArray();
    writer.EndObject();
    out.assign(buffer.GetString(), buffer.GetSize());
    return true;
}
