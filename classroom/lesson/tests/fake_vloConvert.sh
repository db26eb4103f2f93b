#!/bin/sh
# Stands in for the document converter: waits for the file VLO_FAKE_CONVERT_GO names (so a test
# can act while the conversion runs), then copies the pictures of VLO_FAKE_CONVERT_PAGES (1.jpg,
# 2.jpg, ...) into the output folder ($2), reporting each page as the converter does.
while [ ! -e "$VLO_FAKE_CONVERT_GO" ]; do sleep 0.05; done
count=$(ls "$VLO_FAKE_CONVERT_PAGES" | wc -l)
printf 'pages:%s\r\n' "$count"
mkdir -p "$2"
i=1
while [ "$i" -le "$count" ]; do
    cp "$VLO_FAKE_CONVERT_PAGES/$i.jpg" "$2/$i.jpg"
    printf 'index:%s\r\n' "$i"
    i=$((i + 1))
done
printf 'convert success\r\n'
