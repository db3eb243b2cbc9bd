" Vim syntax file for the source language of krv, the AVR cross-assembler.
" Written by tools/gen_editors.py from krv's keyword table: change the
" script, not this file. Keywords count only all upper or all lower case.
if exists("b:current_syntax")
  finish
endif

syntax case match
syntax iskeyword @,48-57,_,$,%

syntax keyword krvRegister R0 r0 R1 r1 R10 r10 R11 r11 R12 r12 R13 r13 R14 r14 R15 r15 R16 r16 R17
syntax keyword krvRegister r17 R18 r18 R19 r19 R2 r2 R20 r20 R21 r21 R22 r22 R23 r23 R24 r24 R25 r25
syntax keyword krvRegister R26 r26 R27 r27 R28 r28 R29 r29 R3 r3 R30 r30 R31 r31 R4 r4 R5 r5 R6 r6
syntax keyword krvRegister R7 r7 R8 r8 R9 r9 X x Y y Z z
syntax keyword krvInstruction ADC adc ADD add ADIW adiw AND and ASR asr BBC bbc BBS bbs BCC bcc BCLR
syntax keyword krvInstruction bclr BCS bcs BEQ beq BGE bge BHC bhc BHS bhs BID bid BIE bie BLD bld
syntax keyword krvInstruction BLO blo BLT blt BMI bmi BNE bne BPL bpl BRA bra BRBC brbc BRBS brbs
syntax keyword krvInstruction BRCC brcc BRCS brcs BREAK break BREQ breq BRGE brge BRHC brhc BRHS
syntax keyword krvInstruction brhs BRID brid BRIE brie BRLO brlo BRLT brlt BRMI brmi BRNE brne BRPL
syntax keyword krvInstruction brpl BRSH brsh BRTC brtc BRTS brts BRVC brvc BRVS brvs BSET bset BSH
syntax keyword krvInstruction bsh BSR bsr BST bst BTC btc BTS bts BVC bvc BVS bvs CALL call CBI cbi
syntax keyword krvInstruction CBR cbr CLC clc CLH clh CLI cli CLN cln CLR clr CLS cls CLT clt CLV
syntax keyword krvInstruction clv CLZ clz COM com CP cp CPC cpc CPSE cpse DEC dec EICALL eicall
syntax keyword krvInstruction EIJMP eijmp ELPM elpm EOR eor FMUL fmul FMULS fmuls FMULSU fmulsu
syntax keyword krvInstruction ICALL icall IJMP ijmp IN in INC inc JMP jmp JP jp LD ld LDI ldi LDW
syntax keyword krvInstruction ldw LPM lpm LSL lsl LSR lsr MOV mov MOVW movw MUL mul MULS muls MULSU
syntax keyword krvInstruction mulsu NEG neg NOP nop OR or OUT out POP pop PUSH push RCALL rcall RET
syntax keyword krvInstruction ret RETI reti RJMP rjmp RJP rjp ROL rol ROR ror SBC sbc SBI sbi SBIC
syntax keyword krvInstruction sbic SBIS sbis SBIW sbiw SBR sbr SBRC sbrc SBRS sbrs SEC sec SEH seh
syntax keyword krvInstruction SEI sei SEN sen SER ser SES ses SET set SEV sev SEZ sez SIPC sipc SIPS
syntax keyword krvInstruction sips SLEEP sleep SOPC sopc SOPS sops SPM spm SUB sub SWAP swap TST tst
syntax keyword krvInstruction WDR wdr XOR xor
syntax keyword krvDirective ALIGN align CASE case DB db DBX dbx DBXO dbxo DEFAULT default DEFB defb
syntax keyword krvDirective DEFF deff DEFL defl DEFS defs DEFW defw DF df DG dg DISP disp DIZURIVAVI
syntax keyword krvDirective dizurivavi DIZURIVAVIHEX dizurivavihex DIZURIVAVIROMAN dizurivaviroman
syntax keyword krvDirective DL dl DS ds DS_IN ds_in DS_OUT ds_out DV dv DW dw ELIF elif ELSE else
syntax keyword krvDirective ELSEIF elseif END end ENDCASE endcase ENDIF endif ENDL endl ENDM endm
syntax keyword krvDirective ENDMACRO endmacro ENDP endp ENDSWITCH endswitch ENDW endw EQU equ
syntax keyword krvDirective EXPORT_SYM export_sym FEND fend FOR for HIGHLIGHT highlight IF if
syntax keyword krvDirective IMPORT_BIN import_bin INCLUDE include INCLUDE_BIN include_bin KARVOERROR
syntax keyword krvDirective karvoerror KARVOERRORHEX karvoerrorhex LEND lend LOOP loop MACRO macro
syntax keyword krvDirective MEND mend NEXT next NOFLOW noflow OPTIONBOOL optionbool OPTIONFLOAT
syntax keyword krvDirective optionfloat OPTIONINT optionint OPTIONLIST optionlist OPTIONSIZE
syntax keyword krvDirective optionsize ORG org OUTPUT_BIN output_bin OUTPUT_DB output_db OUTPUT_DEPS
syntax keyword krvDirective output_deps OUTPUT_ELF output_elf OUTPUT_INTEL output_intel OUTPUT_LIST
syntax keyword krvDirective output_list OUTPUT_MOTOROLA output_motorola OUTPUT_SREC output_srec
syntax keyword krvDirective OUTPUT_UNIT output_unit PB pb PEND pend PL pl PROC proc PW pw RAND rand
syntax keyword krvDirective REG reg REPEAT repeat RETP retp SEGMENT segment SEND send SETCPU setcpu
syntax keyword krvDirective SETINSTSET setinstset SETIOOFFSET setiooffset SPACE space STRUCT struct
syntax keyword krvDirective SWITCH switch UNTIL until VARIABLE_DEF variable_def WATCHAREA watcharea
syntax keyword krvDirective WEND wend WHILE while
syntax keyword krvFunction ABS abs ACOS acos ASIN asin ATAN atan BITMAP bitmap COS cos DEF def
syntax keyword krvFunction ENABLED enabled EXP exp FLT flt FRAC frac HIGH high INT int INTTOPMID
syntax keyword krvFunction inttopmid INVBITMAP invbitmap LENGTH length LN ln LOG log LOW low MORSE
syntax keyword krvFunction morse PMIDTOINT pmidtoint REFERENCED referenced ROMAN roman ROUND round
syntax keyword krvFunction SIN sin SQRT sqrt SUM_FLASH sum_flash TAN tan WORD word XOR_FLASH
syntax keyword krvFunction xor_flash
syntax keyword krvOperator MOD mod NOT not SHL shl SHR shr
syntax keyword krvKeyword INV inv OPT opt STEP step TO to

" Labels: a name followed by ":" (not ":=" or "::"), or a name in the first column.
syntax match krvLabel "^\h[0-9A-Za-z_$%]*\ze\s*:\%([:=]\)\@!"
syntax match krvLabel "^\h[0-9A-Za-z_$%]*\ze\s"

syntax match krvNumber "\<\d\+\>"
syntax match krvNumber "\<0[xX]\x\+\>"
syntax match krvNumber "\$\x\+\>"
syntax match krvNumber "\<\d\x*[hH]\>"
syntax match krvNumber "\<0[bB][01]\+\>"
syntax match krvNumber "\<[01]\+[bB]\>"
syntax match krvNumber "%[01][01 ]*"
syntax match krvNumber "\<\o\+[qQoO]\>"
syntax match krvNumber "\<0[rR][CDILMVXcdilmvx]\+\>"
syntax match krvNumber "\<\d\+\.\d\+\>"

syntax region krvString start=+"+ skip=+""+ end=+"+ oneline
syntax match krvCharacter +'\%(''\|[^']\)'+

syntax match krvComment ";.*$" contains=@Spell
syntax match krvComment "//.*$" contains=@Spell
syntax region krvBlockComment start="(\*" end="\*)" contains=krvBlockComment,@Spell
syntax region krvSlashComment start="/\*" end="\*/" contains=krvSlashComment,@Spell

highlight default link krvInstruction Statement
highlight default link krvDirective PreProc
highlight default link krvRegister Identifier
highlight default link krvFunction Function
highlight default link krvOperator Operator
highlight default link krvKeyword Keyword
highlight default link krvLabel Label
highlight default link krvNumber Number
highlight default link krvString String
highlight default link krvCharacter Character
highlight default link krvComment Comment
highlight default link krvBlockComment Comment
highlight default link krvSlashComment Comment

let b:current_syntax = "krv"
