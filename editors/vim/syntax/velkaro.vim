" Vim syntax file for Velkaro scripts (*.vkr): keywords, !calls, $ shell lines, template holes,
" comments, numbers, byte constants and texts with their escapes.
if exists("b:current_syntax")
  finish
endif

syn keyword velkaroStatement if else while for func return repeat switch case error process pool pool2 set
syn keyword velkaroOperatorWord and or not
syn keyword velkaroConstant true false Nothing

syn match velkaroComment "#.*$" contains=@Spell
syn match velkaroNumber "\<\d\+\%(\.\d\+\)\=\>"
syn match velkaroByte "\<b\.\d\+\>"
syn match velkaroCall "!\s*\h\w*"
syn match velkaroOperator "->\|<-\|&=\|==\|!=\|<=\|>=\|++\|--\|//\|[-+*/%^<>=']"

syn match velkaroEscape contained "\\[nr\"\\]"
syn match velkaroHole contained "{[^}\n]\+}"
syn region velkaroString start=+"+ skip=+\\\\\|\\"+ end=+"+ contains=velkaroEscape,velkaroHole

" A line with a "$" outside a text runs a program: the rest of the line is its words.
syn match velkaroShell "\$.*$" contains=velkaroHole

hi def link velkaroStatement Statement
hi def link velkaroOperatorWord Operator
hi def link velkaroConstant Constant
hi def link velkaroComment Comment
hi def link velkaroNumber Number
hi def link velkaroByte Number
hi def link velkaroCall Function
hi def link velkaroOperator Operator
hi def link velkaroEscape SpecialChar
hi def link velkaroHole Special
hi def link velkaroString String
hi def link velkaroShell PreProc

let b:current_syntax = "velkaro"
