; blink.asm - the smallest complete program: an LED that blinks.
;
; ATmega128 at 16 MHz, LED (with its resistor) from PB0 to ground.  The LED
; changes state about four times a second.  No stack, no interrupts: a good
; first check that the programmer, the fuses and the clock are right.
;
;   krv examples/blink.asm           -> blink.hex (Intel HEX)
;
; The device file m128.inc defines the registers (DDRB, PORTB: data-space
; addresses on an ATmega) and the bits (PB0); bit numbers take a "#".

        SETCPU  "ATmega128"
        INCLUDE "m128.inc"

LED     EQU     PB0

; One half period: HALF_PERIOD rounds of a 65536 x 4-cycle loop, about
; 262,000 cycles each, i.e. 16.4 ms at 16 MHz; 15 rounds are 0.25 s.
HALF_PERIOD EQU 15

        ORG     0
reset:  SBI     DDRB, #LED              ; PB0 is an output, low
        LDI     r17, 1 << LED           ; the bit to flip

toggle: IN      r16, PORTB
        EOR     r16, r17
        OUT     PORTB, r16

        LDI     r18, HALF_PERIOD
wait:   LDW     r25:r24, #0             ; 0 counts down through 65535 to 0
spin:   SBIW    r24, #1
        BNE     spin
        DEC     r18
        BNE     wait
        RJMP    toggle

        OUTPUT_INTEL "blink.hex", 0, $
