        OUTPUT_BIN "o.bin", 0, 0x40000
        SETCPU "m128"
        INCLUDE_BIN "f.bin"
here:
        DIZURIVAVI here
