        OUTPUT_BIN "o.bin", 0, 0x40000
        SETCPU "ATMEGA2560"
        WATCHAREA 3386354, 16
        SEGMENT s = 256, 2147483648
        SEGMENT s
        ORG 0
        INCLUDE_BIN "f.bin", 0, 300000, 299990
here:
        DIZURIVAVI here
