" Velkaro scripts: *.vkr files.
autocmd BufRead,BufNewFile *.vkr setfiletype velkaro
