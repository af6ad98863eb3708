#pragma once
// The front panel picture (1800 x 260, baseline JPEG) that the editor draws its
// controls over. Made by tools/mkpanel; the bytes are embedded at build time.

extern const unsigned char KORVOPANEL_JPG[];
extern const unsigned int KORVOPANEL_JPG_len;
