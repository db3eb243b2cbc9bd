; tables.asm - lookup tables computed by the assembler, used at run time.
;
; Two tables are generated while assembling, so that no host script and no
; hand-typed numbers are needed:
;
; - crc8_table: the 256 entries of a table-driven CRC-8 with the polynomial
;   x^8 + x^2 + x + 1 (0x07, initial value 0, no reflection, as used by the
;   SMBus packet error code).  Built with FOR loops, IF and the bit operators.
; - sine_table: one period of a sine wave in 32 unsigned steps around 128,
;   for a PWM or R-2R DAC output.  Built with LOOP and the float functions
;   SIN, ATAN and ROUND.
;
; The program (for an ATmega16) then
; 1. computes the CRC-8 of the text "123456789" with the table, and again bit
;    by bit without it, and compares both with the value the assembler worked
;    out from the same text; then checks all 256 table entries bit by bit;
; 2. copies the sine table into a RAM buffer (where an output interrupt would
;    read it) and adds up its 32 samples;
; 3. stores the results in RAM and stops.
;
; Results in RAM (see the "sram" segment below): crc_by_table, crc_by_bits,
; crc_status (0x01 when all three CRC values agree, 0xEE otherwise),
; table_errors (entries that differ from the bitwise CRC, 0 when all is
; well), wave_sum (16 bits, low byte first) and wave (32 bytes).
;
;   krv examples/tables.asm          -> tables.hex, tables.bin

        SETCPU  "ATmega16"

        INCLUDE "m16.inc"               ; SPL, SPH, MCUCR, SE, SM1, RAMEND

CRC_POLY EQU    0x07
WAVE_STEPS EQU  32

; ---------------------------------------------------------------------------
; Memory map.  Two named segments keep code and RAM apart: labels in "sram"
; are RAM addresses, DS only reserves room there (nothing is planted), and
; the flash segment makes the assembler report code that outgrows the chip.

        SEGMENT flash = 0x0000, 0x4000  ; 16 KB program memory
        SEGMENT sram  = 0x0060, 0x0400  ; 1 KB internal RAM

        SEGMENT sram
crc_by_table:   DS 1
crc_by_bits:    DS 1
crc_status:     DS 1
table_errors:   DS 1
wave_sum:       DS 2
wave:           DS WAVE_STEPS

        SEGMENT flash

; ---------------------------------------------------------------------------
; The CRC-8 of the test text, worked out by the assembler.  A string can be
; indexed (text[1] is its first character) and LENGTH gives its size.

CHECK_TEXT EQU  "123456789"
crc     =       0
        FOR n = 1 TO LENGTH(CHECK_TEXT)
crc     =       crc ^ CHECK_TEXT[n]
        FOR bit = 1 TO 8
        IF crc & 0x80
crc     =       ((crc << 1) ^ CRC_POLY) & 0xFF
        ELSE
crc     =       (crc << 1) & 0xFF
        ENDIF
        NEXT
        NEXT
EXPECTED_CRC EQU crc

; ---------------------------------------------------------------------------
; Code.

reset:
        LDI     r16, LOW RAMEND
        OUT     SPL, r16
        LDI     r16, HIGH RAMEND
        OUT     SPH, r16

        RCALL   copy_check_text         ; the "received" text, now in RAM

        ; 1a. CRC with the table: crc := crc8_table[crc XOR byte].
        LDW     Y, #text_buffer
        CLR     r24                     ; crc
        LDI     r20, LENGTH(CHECK_TEXT)
        LDI     r31, HIGH crc8_table    ; the table starts on a 256-byte page,
by_table:                               ; so only the low byte of Z changes
        LD      r16, Y+
        EOR     r24, r16
        MOV     r30, r24
        LPM     r24, Z
        DEC     r20
        BNE     by_table
        LD      crc_by_table, r24

        ; 1b. The same CRC bit by bit, as a cross-check of the table.
        LDW     Y, #text_buffer
        CLR     r24
        LDI     r19, CRC_POLY
        LDI     r20, LENGTH(CHECK_TEXT)
by_bits:
        LD      r16, Y+
        RCALL   crc8_update
        DEC     r20
        BNE     by_bits
        LD      crc_by_bits, r24

        ; 1c. Status: table, bits and assembler must agree.
        LDI     r17, 0xEE
        LD      r16, crc_by_table
        CP      r16, r24
        BNE     crc_done
        LDI     r18, EXPECTED_CRC
        CP      r16, r18
        BNE     crc_done
        LDI     r17, 0x01
crc_done:
        LD      crc_status, r17

        ; 1d. Check every table entry against the bitwise routine and count
        ; the entries that differ (a self-test a bootloader could run).
        CLR     r21                     ; entries that differ
        CLR     r25                     ; v = 0 .. 255
        LDI     r31, HIGH crc8_table
check_entry:
        CLR     r24
        MOV     r16, r25
        RCALL   crc8_update             ; r24 := CRC of the single byte v
        MOV     r30, r25
        LPM     r16, Z                  ; r16 := crc8_table[v]
        CP      r16, r24
        BEQ     entry_ok
        INC     r21
entry_ok:
        INC     r25
        BNE     check_entry             ; until v wraps round to 0
        LD      table_errors, r21

        ; 2. Copy the sine table to RAM and add up the samples.
        LDW     Z, #sine_table
        LDW     X, #wave
        CLR     r22                     ; sum, low byte
        CLR     r23                     ; sum, high byte
        CLR     r1                      ; zero, for the carry
        LDI     r20, WAVE_STEPS
copy_wave:
        LPM     r0, Z+
        LD      X+, r0
        ADD     r22, r0
        ADC     r23, r1
        DEC     r20
        BNE     copy_wave
        LD      wave_sum, r22
        LD      wave_sum + 1, r23

        ; 3. Stop: power-down sleep with interrupts disabled.
        LDI     r16, (1 << SE) | (1 << SM1)
        OUT     MCUCR, r16
halt:   SLEEP
        RJMP    halt

; ---------------------------------------------------------------------------
; crc8_update: crc (r24) := CRC-8 of crc and the byte in r16.
; Expects the polynomial in r19; uses r18.

crc8_update PROC
        EOR     r24, r16
        LDI     r18, 8
shift:  LSL     r24                     ; the bit shifted out goes to carry
        BCC     no_poly
        EOR     r24, r19
no_poly:
        DEC     r18
        BNE     shift
        RET
        PEND

; ---------------------------------------------------------------------------
; copy_check_text: copy the check text from flash to text_buffer in RAM, so
; that both CRC loops read it the way they would read a received packet.

copy_check_text PROC
        LDW     Z, #check_text
        LDW     Y, #text_buffer
        LDI     r20, LENGTH(CHECK_TEXT)
copy:   LPM     r16, Z+
        LD      Y+, r16
        DEC     r20
        BNE     copy
        RET
        PEND

; ---------------------------------------------------------------------------
; Tables and constant data.

check_text:
        DB      CHECK_TEXT

; The sine samples: 128 + 127 * sin(2 pi i / 32), rounded.
PI      EQU     4 * ATAN(1)
sine_table:
i       =       0
        LOOP    WAVE_STEPS
        DB      ROUND(128 + 127 * SIN(2 * PI * i / WAVE_STEPS))
i       =       i + 1
        LEND

; The CRC-8 table: entry v is the CRC of the single byte v.
        ALIGN   256
crc8_table:
        FOR v = 0 TO 255
crc     =       v
        FOR bit = 1 TO 8
        IF crc & 0x80
crc     =       ((crc << 1) ^ CRC_POLY) & 0xFF
        ELSE
crc     =       (crc << 1) & 0xFF
        ENDIF
        NEXT
        DB      crc
        NEXT
code_end:

; The RAM buffer of the check text (after the results).
        SEGMENT sram
text_buffer:    DS LENGTH(CHECK_TEXT)

; ---------------------------------------------------------------------------
; Output: the program memory from address 0 to the end of the CRC table.

        OUTPUT_INTEL "tables.hex", 0, code_end
        OUTPUT_BIN   "tables.bin", 0, code_end
