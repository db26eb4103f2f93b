// decoder_pool_user <picture> <width> <height>
//
// A program that decodes `picture` again and again through a pool of one decoder, for tests
// that kill it: it prints "decoded" once the first picture has come back, then keeps its decoder
// busy until it is killed.
#include "VloDecoderPool.h"
#include "VloPictureDecoder.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const QString picture = QString::fromLocal8Bit(argv[1]);
    const QSize size(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    if (decoder.decode(picture, size).image.isNull())
        return 1;
    std::printf("decoded\n");
    std::fflush(stdout);
    for (;;)
        decoder.decode(picture, size);
}
