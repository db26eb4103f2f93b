// Fuzz target: one canvas item text, read as a stroke of either kind and as a document that is
// written out again. What the writer writes must read back to the same text.

#include "VloItemJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    VloItemJson::readItem(text, 0);
    VloItemJson::readItem(text, 1);

    rapidjson::Document document;
    if (!VloItemJson::parse(text, document))
        return 0;
    if (const rapidjson::Value* element = VloItemJson::firstImageElement(document)) {
        VloItemJson::ImageFields image;
        VloItemJson::readImageElement(*element, image, VloItemJson::CoordinateRule::AnyNumber);
    }
    const std::string written = VloItemJson::write(document);
    if (written.empty())
        return 0;
    rapidjson::Document again;
    if (!VloItemJson::parse(written, again) || VloItemJson::write(again) != written)
        std::abort();
    return 0;
}
