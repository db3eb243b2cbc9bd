; Errors and warnings: each must be reported exactly as often as before.
        SETCPU "m8"
        ORG 0
        LDI r5, 1               ; not an upper register
        DB "unclosed
        DB 'xy'
        JMP nowhere
        ADD r1 r2
        DB 1,, 2
        NOP : NOP extra
        BRNE far_away
        ORG 0x40
far_away: NOP
