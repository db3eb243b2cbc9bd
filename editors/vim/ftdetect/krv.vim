" krv sources: *.asm and *.inc are taken as krv's language. Put this file in
" ~/.vim/ftdetect/ only if your *.asm files are krv sources.
autocmd BufRead,BufNewFile *.asm,*.inc setfiletype krv
