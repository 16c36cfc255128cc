; SORT: the lines of standard input (or of a file) in order.
;
; Each line is kept as a length word and its bytes, on an 8-byte boundary,
; so that a 16-bit unit number finds it (512 KB of text at most, more than
; DOS has); an index of those numbers is merge-sorted (stable) between two
; 64 KB segments.
%include "lib.inc"

prog_name: db "SORT", 0
help_text:
        db "Sorts input and writes the results to the screen, a file, or another device.", 13, 10, 13, 10
        db "SORT [/R] [/+n] [[drive:][path]filename]", 13, 10
        db "  command | SORT [/R] [/+n]", 13, 10, 13, 10
        db "  /R        Reverses the sort order; that is, sorts Z to A, then 9 to 0.", 13, 10
        db "  /+n       Sorts the file according to characters in column n.", 13, 10
        db "  filename  A file to sort; without one, SORT reads standard input.", 13, 10, 13, 10
        db "Letters compare without regard to case, by the country's upper-case", 13, 10
        db "table; lines that compare equal keep their order. Input ends at a", 13, 10
        db "Ctrl-Z. SORT takes as much input as its memory holds (some hundred", 13, 10
        db "KB) and lines of up to 65,520 characters. Error level: 0 sorted,", 13, 10
        db "1 error.", 13, 10, 0

s_toolarge: db "Input too large to sort in the memory available (", 0
s_kb:       db " KB)", 13, 10, 0
s_longline: db "Line too long to sort (more than 65,520 characters)", 0
s_column:   db "Invalid column", 0

MAX_LINES equ 32767

main:
        xor ax, ax
        mov [opt_r], al
        mov [column], ax
        mov [nbytes], ax
        mov [have_file], al
        mov word [in_handle], 0
.opts:  call arg_next
        jc .ready
        cmp al, '/'
        jne .file
        mov al, [si+1]
        cmp al, '+'
        je .col
        call upcase_al
        cmp al, 'R'
        jne .badsw
        cmp cx, 2
        jne .badsw
        mov byte [opt_r], 1
        jmp .opts
.badsw: jmp die_switch
.col:   push si
        add si, 2
        xor dl, dl
        call parse_num
        pop di
        jc .badcol
        or ax, ax
        jz .badcol
        dec ax
        mov [column], ax
        jmp .opts
.badcol:
        mov si, s_column
        mov al, 1
        jmp die_arg
.file:  cmp byte [have_file], 0
        jne .param
        mov byte [have_file], 1
        mov dx, si
        mov ax, 3D00h
        int 21h
        jc .openerr
        mov [in_handle], ax
        jmp .opts
.openerr:
        mov di, si
        jmp die_open
.param: jmp die_param
.ready: mov ax, [in_handle]
        mov bx, reader
        call rd_init
        mov bx, 1000h
        call mem_alloc
        jc .nomem
        mov [idx_seg], ax
        mov bx, 1000h
        call mem_alloc
        jc .nomem
        mov [tmp_seg], ax
        mov bx, 0FFFFh          ; the text gets all that is left
        call mem_alloc
        or bx, bx
        jz .nomem
        mov [text_paras], bx
        call mem_alloc
        jc .nomem
        mov [text_seg], ax
        mov word [next_unit], 0
        mov ax, 0FFFFh          ; two units a paragraph, as many as a word counts
        cmp bx, 8000h
        jae .units
        mov ax, bx
        shl ax, 1
.units: mov [text_units], ax
        call read_lines
        call sort_lines
        call write_lines
        xor al, al
        jmp exit
.nomem: jmp die_memory

; Stores every input line behind the last, its segment in the index.
read_lines:
.line:  mov bx, reader
        call rd_line
        jc .done
        cmp byte [reader+rd.long], 0
        jne .long
        mov ax, [nbytes]
        cmp ax, MAX_LINES * 2
        jae too_large
        mov ax, cx              ; units: length word and bytes, rounded up
        add ax, 2 + 7
        rcr ax, 1               ; the carry is bit 16
        shr ax, 1
        shr ax, 1
        mov dx, [next_unit]
        add ax, dx
        jc too_large
        cmp ax, [text_units]
        ja too_large
        mov [next_unit], ax
        push dx
        mov ax, dx
        call unit_address       ; DX:AX
        push ds
        push es
        mov si, di
        mov es, dx
        mov di, ax
        mov ax, cx
        stosw
        pop ds                  ; the reader's buffer
        rep movsb
        pop ds
        mov es, [idx_seg]
        mov di, [nbytes]
        pop ax
        stosw
        mov [nbytes], di
        jmp .line
.done:  push cs
        pop es
        ret
.long:  mov si, s_longline
        mov al, 1
        jmp die

; DX:AX = the address of text unit AX.
unit_address:
        mov dx, ax
        and ax, 1
        shl ax, 1
        shl ax, 1
        shl ax, 1
        shr dx, 1
        add dx, [cs:text_seg]
        ret

too_large:
        call err_head
        mov si, s_toolarge
        call err_str
        mov ax, [text_paras]    ; paragraphs to KB
        mov cl, 6
        shr ax, cl
        xor dx, dx              ; the number, on standard error
        call num_str
        call err_str
        mov si, s_kb
        call err_str
        mov al, 1
        jmp exit

; Bottom-up merge sort of the index; the result ends in [src].
sort_lines:
        mov ax, [idx_seg]
        mov [src], ax
        mov ax, [tmp_seg]
        mov [dst], ax
        mov word [width], 2
.pass:  mov ax, [width]
        cmp ax, [nbytes]
        jae .done
        xor bx, bx              ; lo
.run:   cmp bx, [nbytes]
        jae .endpass
        mov ax, bx
        add ax, [width]
        jc .clampm
        cmp ax, [nbytes]
        jbe .midok
.clampm:
        mov ax, [nbytes]
.midok: mov [mid], ax
        add ax, [width]
        jc .clamph
        cmp ax, [nbytes]
        jbe .hiok
.clamph:
        mov ax, [nbytes]
.hiok:  mov [hi], ax
        call merge
        mov bx, [hi]
        jmp .run
.endpass:
        mov ax, [src]
        xchg ax, [dst]
        mov [src], ax
        shl word [width], 1
        jnc .pass
.done:  ret

; Merges src[BX..mid) and src[mid..hi) into dst[BX..hi).
merge:
        mov si, bx
        mov bp, [mid]
        mov di, bx
        mov es, [src]
.next:  cmp si, [mid]
        jae .takej
        cmp bp, [hi]
        jae .takei
        mov ax, [es:si]
        mov dx, [es:bp]
        call after
        jc .takej
.takei: mov ax, [es:si]
        add si, 2
        jmp .store
.takej: cmp bp, [hi]
        jae .done
        mov ax, [es:bp]
        add bp, 2
.store: push es
        mov es, [dst]
        stosw
        pop es
        jmp .next
.done:  push cs
        pop es
        ret

; CF set when the line of unit AX sorts after the one of unit DX.
after:
        cmp byte [opt_r], 0
        je compare
        xchg ax, dx
        call compare
        xchg ax, dx
        ret

; CF set when line AX is greater than line DX: from the sort column on,
; byte by byte in upper case, a line that runs out first being the smaller.
compare:
        push bx
        push cx
        push dx
        push si
        push di
        push bp
        push ds
        push es
        push dx
        call unit_address
        mov si, ax
        mov ds, dx
        pop ax
        call unit_address
        mov di, ax
        mov es, dx
        mov bx, [cs:column]
        mov ax, [si]
        sub ax, bx
        jae .a
        xor ax, ax
.a:     mov dx, [es:di]
        sub dx, bx
        jae .b
        xor dx, dx
.b:     add bx, 2
        add si, bx
        add di, bx
        mov cx, ax
        cmp cx, dx
        jbe .c
        mov cx, dx
.c:     mov bp, ax
        mov bx, upcase_tab
.loop:  jcxz .len
        repe cmpsb
        je .len
        mov al, [si-1]
        cs xlatb
        mov ah, al
        mov al, [es:di-1]
        cs xlatb
        cmp ah, al
        jne .diff
        jmp .loop
.len:   cmp dx, bp              ; the other line shorter: this one is greater
        jmp .out
.diff:  cmp al, ah
.out:   pop es
        pop ds
        pop bp
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        ret

write_lines:
        xor bx, bx
.next:  cmp bx, [nbytes]
        jae .done
        mov es, [src]
        mov ax, [es:bx]
        call unit_address
        mov si, ax
        push ds
        mov ds, dx
        lodsw
        mov cx, ax
        call put_bytes
        pop ds
        call put_crlf
        add bx, 2
        jmp .next
.done:  push cs
        pop es
        ret

        section .bss
opt_r:      resb 1
have_file:  resb 1
column:     resw 1
in_handle:  resw 1
nbytes:     resw 1              ; the index's size: two bytes a line
idx_seg:    resw 1
tmp_seg:    resw 1
text_seg:   resw 1
text_paras: resw 1
text_units: resw 1
next_unit:  resw 1
src:        resw 1
dst:        resw 1
width:      resw 1
mid:        resw 1
hi:         resw 1
reader:     resb rd_size
