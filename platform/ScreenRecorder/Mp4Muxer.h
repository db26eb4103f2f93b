#pragma once

#include <mutex>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;

// The MP4 output file. Streams are added while it is being set up; once open, both capture
// threads hand it their encoders' output at the same time.
class Mp4Muxer
{
public:
    ~Mp4Muxer();

    bool create(const std::string& path);
    // Encoders must know before they open whether the file keeps their headers apart.
    bool needsGlobalHeader() const;
    // A stream for an opened encoder.
    AVStream* addStream(const AVCodecContext* encoder);
    // Creates the file and writes its header.
    bool open();
    // Sends a frame (null: the end) to the encoder and writes every packet it gives.
    bool encode(AVCodecContext* encoder, const AVFrame* frame, AVStream* stream);
    // Writes the index and closes the file.
    bool finish();

private:
    void discard();

    std::mutex m_mutex;
    AVFormatContext* m_context = nullptr;
    std::string m_path;
    bool m_fileOpen = false;
};
