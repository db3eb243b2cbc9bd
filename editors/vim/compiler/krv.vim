" Vim compiler file for krv, the AVR cross-assembler.
" :compiler krv, then :make assembles the current file and fills the quickfix
" list with krv's errors, warnings and notes, each with its file and line.
" krv's lines look like
"   src/main.asm:   12  : error: Syntax Error
"   src/main.asm:   12  : note: 'send' is a keyword ... and cannot be a label; rename it
"   src/main.asm:   14  : warning: SBR sets the bits of a mask, not a bit number: ...
" File names are paths from the directory krv runs in, so run :make from
" there (the directory of the first source, as a rule).
if exists("current_compiler")
  finish
endif
let current_compiler = "krv"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=krv\ %:S
" The type letter of each line: e(rror), w(arning), n(ote); "Label name is
" undefined" after the summary is an error too; every other line is dropped.
CompilerSet errorformat=%f:%\\s%#%l%\\s%#:\ %trror:\ %m,
      \%f:%\\s%#%l%\\s%#:\ %tarning:\ %m,
      \%f:%\\s%#%l%\\s%#:\ %tote:\ %m,
      \%E%f:%\\s%#%l%\\s%#:\ %m,
      \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
