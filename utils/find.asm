; FIND: the lines of files (or of standard input) that hold a text.
%include "lib.inc"

prog_name: db "FIND", 0
help_text:
        db "Searches for a text string in a file or files.", 13, 10, 13, 10
        db "FIND [/V] [/C] [/N] [/I] ", '"', "string", '"', " [[drive:][path]filename[ ...]]", 13, 10, 13, 10
        db "  /V        Displays all lines NOT containing the specified string.", 13, 10
        db "  /C        Displays only the count of lines containing the string.", 13, 10
        db "  /N        Displays line numbers with the displayed lines.", 13, 10
        db "  /I        Ignores the case of characters when searching for the string.", 13, 10
        db "  ", '"', "string", '"', "  Specifies the text string to find (", '"', '"', " inside it is one quote).", 13, 10
        db "  filename  A file to search; wildcards are allowed. Without one, FIND", 13, 10
        db "            searches standard input.", 13, 10, 13, 10
        db "An empty string matches no line, so FIND /V /C ", '"', '"', " counts all lines.", 13, 10
        db "Text ends at a Ctrl-Z. A line longer than 65,520 characters is searched", 13, 10
        db "in pieces of that size. Error level: 0 found, 1 not found, 2 error.", 13, 10, 0

s_format: db "Parameter format not correct", 0
s_header: db 13, 10, "---------- ", 0

main:
        mov byte [lib_fail_level], 2
        xor ax, ax
        mov [opt_v], ax         ; and opt_c
        mov [opt_n], ax         ; and opt_i
        mov [pat_len], ax
        mov [have_pat], al
        mov [files], ax
        mov [found], al
        mov [failed], al
; First pass: switches anywhere, and the string as the first other word.
.opts:  call arg_next
        jc .optsdone
        cmp al, '/'
        jne .word
        cmp cx, 2
        jne .badsw
        call sw_letter
        mov bx, opt_v
        cmp al, 'V'
        je .set
        mov bx, opt_c
        cmp al, 'C'
        je .set
        mov bx, opt_n
        cmp al, 'N'
        je .set
        mov bx, opt_i
        cmp al, 'I'
        je .set
        mov si, arg_buf
.badsw: jmp die_switch
.set:   mov byte [bx], 1
        jmp .opts
.word:  cmp byte [have_pat], 0
        jne .file
        cmp byte [arg_quoted], 0
        je .format
        mov byte [have_pat], 1
        mov [pat_len], cx
        mov di, pattern
        rep movsb
        jmp .opts
.file:  inc word [files]
        jmp .opts
.format:
        mov si, s_format
        mov al, 2
        jmp die
.optsdone:
        cmp byte [have_pat], 0
        je .format
        cmp byte [opt_i], 0
        je .noi
        mov cx, [pat_len]
        mov di, pattern
        call upcase_buf
        mov bx, 1000h           ; the upper-case copy of each line
        call mem_alloc
        jc die_memory
        mov [upper_seg], ax
.noi:   cmp word [files], 0
        jne .named
        xor ax, ax              ; standard input
        call search_handle
        call show_count
        jmp finish
; Second pass: the files, in order.
.named: mov word [arg_ptr], 81h
        mov byte [have_pat], 0
.next:  call arg_next
        jc finish
        cmp al, '/'
        je .next
        cmp byte [have_pat], 0
        jne .one
        mov byte [have_pat], 1
        jmp .next
.one:   call search_name
        jmp .next

finish:
        mov al, 2
        cmp byte [failed], 0
        jne .out
        mov al, 1
        cmp byte [found], 0
        je .out
        xor al, al
.out:   jmp exit

; Searches the file or the wildcard pattern named at SI (arg_buf).
search_name:
        call upper_name
        mov di, arg_buf
.wild:  mov al, [di]
        or al, al
        jz .plain
        inc di
        cmp al, '*'
        je .pattern
        cmp al, '?'
        je .pattern
        jmp .wild
.plain: mov si, arg_buf
        call search_file
        ret
.pattern:
        mov dx, dta             ; find records land in our own area
        mov ah, 1Ah
        int 21h
        mov dx, arg_buf
        xor cx, cx
        mov ah, 4Eh
        int 21h
        jc .nomatch
        call dir_part           ; DI = behind the directory in arg_buf
.each:  mov si, dta + 1Eh
        push di
.copy:  lodsb
        stosb
        or al, al
        jnz .copy
        pop di
        push di
        mov si, name_buf
        call search_file
        pop di
        mov ah, 4Fh
        int 21h
        jnc .each
        ret
.nomatch:
        mov di, arg_buf
        mov si, s_notfound
        jmp err_file

; Copies arg_buf's drive and directory into name_buf: DI behind them.
dir_part:
        mov si, arg_buf
        mov di, name_buf
        mov bx, di              ; behind the last \ / or :
.c:     lodsb
        stosb
        cmp al, '\'
        je .mark
        cmp al, '/'
        je .mark
        cmp al, ':'
        je .mark
        or al, al
        jnz .c
        mov di, bx
        ret
.mark:  mov bx, di
        jmp .c

; The word in arg_buf in upper case.
upper_name:
        push cx
        push di
        mov di, arg_buf
        call str_len_di
        call upcase_buf
        pop di
        pop cx
        ret

; Searches the file named at SI, with its header; an open failure is
; reported and remembered, and the other files still run.
search_file:
        mov dx, si
        mov ax, 3D00h
        int 21h
        jnc .open
        mov di, si
        call open_message
        jmp err_file
.open:  push ax
        mov di, si
        mov si, s_header
        call put_str
        mov si, di
        call put_str
        cmp byte [opt_c], 0
        jne .nocr
        call put_crlf
.nocr:  pop ax
        push ax
        call search_handle
        pop bx
        mov ah, 3Eh
        int 21h
        cmp byte [opt_c], 0
        je .done
        mov si, s_colon
        call put_str
        call show_count
.done:  ret

; An error about the name at DI (message at SI): the run counts as failed.
err_file:
        call err_arg
        mov byte [failed], 1
        ret

show_count:
        cmp byte [opt_c], 0
        je .r
        mov ax, [count]
        mov dx, [count+2]
        call put_num32
        call put_crlf
.r:     ret

; Searches the lines of handle AX: shows those that match (or, with /V, do
; not), counts them.
search_handle:
        xor cx, cx
        mov [count], cx
        mov [count+2], cx
        mov [lineno], cx
        mov [lineno+2], cx
        mov [cont], cl
        mov [picked], cl
        mov bx, reader
        call rd_init
.line:  mov bx, reader
        call rd_line
        jc .end
        cmp byte [cont], 0      ; a piece of a long line keeps its number
        jne .samenum
        add word [lineno], 1
        adc word [lineno+2], 0
.samenum:
        mov al, [reader+rd.long]
        mov [cont], al
        call matches            ; CF set when the line holds the text
        sbb al, al
        xor al, [opt_v]
        and al, 1
        jz .tally
        mov byte [found], 1
        mov byte [picked], 1
        cmp byte [opt_c], 0
        jne .tally
        call show_line
.tally: cmp byte [cont], 0      ; /C counts lines, not the pieces of one
        jne .line
        cmp byte [picked], 0
        je .line
        mov byte [picked], 0
        add word [count], 1
        adc word [count+2], 0
        jmp .line
.end:   mov ah, 49h             ; the reader's buffer
        mov es, [reader+rd.seg]
        int 21h
        push cs
        pop es
        ret

; Shows the line ES:DI, CX bytes, with its number under /N.
show_line:
        cmp byte [opt_n], 0
        je .text
        mov al, '['
        call put_char
        mov ax, [lineno]
        mov dx, [lineno+2]
        call put_num32
        mov al, ']'
        call put_char
.text:  push ds
        push es
        pop ds
        mov si, di
        call put_bytes
        pop ds
        call put_crlf
        ret

; CF set when the line ES:DI (CX bytes) holds the pattern; under /I the
; line is compared in upper case. Keeps ES, DI and CX.
matches:
        mov dx, [pat_len]
        or dx, dx
        jz .no                  ; an empty string matches no line
        cmp cx, dx
        jb .no
        push cx
        push di
        push es
        cmp byte [opt_i], 0
        je .scan
        push ds                 ; copy the line in upper case
        mov si, di
        push es
        pop ds
        mov es, [cs:upper_seg]
        xor di, di
        mov bx, upcase_tab
        push cx
.up:    lodsb
        cs xlatb
        stosb
        loop .up
        pop cx
        pop ds
        xor di, di
.scan:  sub cx, dx              ; the last place the text can start
        inc cx
        mov al, [pattern]
.first: repne scasb
        jne .none
        push cx
        push di
        mov si, pattern + 1
        mov cx, dx
        dec cx
        repe cmpsb
        pop di
        pop cx
        je .yes
        jcxz .none
        jmp .first
.yes:   pop es
        pop di
        pop cx
        stc
        ret
.none:  pop es
        pop di
        pop cx
.no:    clc
        ret

        section .bss
opt_v:    resb 1
opt_c:    resb 1
opt_n:    resb 1
opt_i:    resb 1
have_pat: resb 1
found:    resb 1
failed:   resb 1
cont:     resb 1
picked:   resb 1               ; a piece of the current line was chosen
files:    resw 1
pat_len:  resw 1
upper_seg: resw 1
count:    resd 1
lineno:   resd 1
reader:   resb rd_size
pattern:  resb 130
name_buf: resb 140
dta:      resb 43
