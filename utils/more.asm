; MORE: shows standard input (or files) a screenful at a time.
;
; Rows are counted as the BIOS teletype moves the cursor (wrapping at the
; last column, tabs to multiples of 8), so that a page never scrolls its
; first line away. Keys come from the keyboard (key_read), so the pipe that
; feeds standard input does not eat them.
%include "lib.inc"

prog_name: db "MORE", 0
help_text:
        db "Displays output one screen at a time.", 13, 10, 13, 10
        db "MORE [[drive:][path]filename[ ...]]", 13, 10
        db "command-name | MORE", 13, 10
        db "MORE < [drive:][path]filename", 13, 10, 13, 10
        db "At the -- More -- prompt: Space or any other key shows the next", 13, 10
        db "screen, Enter the next line, Q or Esc ends. When standard output is", 13, 10
        db "not the screen, the text passes through unpaged. Error level: 0 shown,", 13, 10
        db "1 error.", 13, 10, 0

s_prompt:  db "-- More --", 0
s_unprompt: db 13, "          ", 13, 0

main:
        xor ax, ax
        mov [files], ax
        mov [col], ax
        mov [row], ax
        mov [paging], al
.opts:  call arg_next
        jc .ready
        cmp al, '/'
        jne .file
        jmp die_switch
.file:  inc word [files]
        jmp .opts
.ready: call screen_size
        mov ax, 4400h           ; page only onto the console
        mov bx, 1
        int 21h
        jc .nopage
        and dl, 82h
        cmp dl, 82h
        jne .nopage
        mov byte [paging], 1
.nopage:
        cmp word [files], 0
        jne .named
        xor ax, ax
        call show_handle
        jmp .done
.named: mov word [arg_ptr], 81h
.next:  call arg_next
        jc .done
        mov dx, si
        mov ax, 3D00h
        int 21h
        jc .openerr
        push ax
        call show_handle
        pop bx
        mov ah, 3Eh
        int 21h
        jmp .next
.openerr:
        mov di, si
        jmp die_open
.done:  xor al, al
        jmp exit

; page_rows = text rows of a page (the screen's rows less the prompt's),
; cols = the screen's columns; from the BIOS data area.
screen_size:
        push es
        mov ax, 40h
        mov es, ax
        mov al, [es:84h]        ; rows less one; 0 on a BIOS that keeps none
        or al, al
        jnz .rows
        mov al, 24
.rows:  xor ah, ah
        mov [page_rows], ax
        mov ax, [es:4Ah]
        or ax, ax
        jnz .cols
        mov al, 80
.cols:  mov [cols], ax
        pop es
        ret

; Shows the lines of handle AX.
show_handle:
        mov bx, reader
        call rd_init
.line:  mov bx, reader
        call rd_line
        jc .end
        cmp byte [paging], 0
        jne .paged
        push ds
        push es
        pop ds
        mov si, di
        call put_bytes
        pop ds
        cmp byte [reader+rd.long], 0
        jne .line
        call put_crlf
        jmp .line
.paged: jcxz .eol
.byte:  mov al, [es:di]
        inc di
        call show_char
        loop .byte
.eol:   cmp byte [reader+rd.long], 0
        jne .line
        mov al, 13
        call show_char
        mov al, 10
        call show_char
        jmp .line
.end:   mov ah, 49h
        mov es, [reader+rd.seg]
        int 21h
        push cs
        pop es
        ret

; Shows AL, following the cursor; a full page asks for a key.
show_char:
        push ax
        push dx
        call put_char
        mov dx, [col]
        cmp al, 9
        je .tab
        cmp al, 13
        je .cr
        cmp al, 10
        je .newrow
        cmp al, 8
        je .bs
        cmp al, 7
        je .done
        inc dx
        jmp .wrap
.tab:   add dx, 8
        and dx, 0FFF8h
.wrap:  cmp dx, [cols]
        jb .done
.newrow:
        xor dx, dx
        inc word [row]
        mov ax, [row]
        cmp ax, [page_rows]
        jb .done
        mov word [row], 0
        call ask
        jmp .done
.cr:    xor dx, dx
        jmp .done
.bs:    or dx, dx
        jz .done
        dec dx
.done:  mov [col], dx
        pop dx
        pop ax
        ret

; The prompt, a key, the prompt wiped. Enter leaves room for one more
; line only; Q and Esc end the program.
ask:
        push ax
        push cx
        push dx
        push si
        mov si, s_prompt
        call put_str
        call out_flush
        call key_read
        mov si, s_unprompt
        call put_str
        cmp al, 1Ah
        jne .typed
        call kbd_ended
        jnc .typed
        mov byte [paging], 0    ; no more keys will come: the rest unpaged
.typed:
        cmp al, 13
        jne .quit
        mov ax, [page_rows]
        dec ax
        mov [row], ax
.quit:  cmp al, 27
        je .end
        and al, 0DFh
        cmp al, 'Q'
        je .end
        pop si
        pop dx
        pop cx
        pop ax
        ret
.end:   xor al, al
        jmp exit

        section .bss
files:     resw 1
col:       resw 1
row:       resw 1
cols:      resw 1
page_rows: resw 1
paging:    resb 1
reader:    resb rd_size
