; FC: compares two files, as text lines or (/B) byte by byte.
;
; Text: each file has a window of lines in a segment of its own. Lines are
; taken while they match; at a difference FC looks ahead up to /LBn lines
; in both files for /nn lines in a row that match again, shows both sides
; of the difference with the matching line before it and the first one
; after, and goes on from there.
%include "lib.inc"

prog_name: db "FC", 0
help_text:
        db "Compares two files and displays the differences between them.", 13, 10, 13, 10
        db "FC [/A] [/C] [/L] [/LBn] [/N] [/W] [/nnnn] file1 file2", 13, 10
        db "FC /B file1 file2", 13, 10, 13, 10
        db "  /A     Displays only first and last lines for each set of differences.", 13, 10
        db "  /B     Performs a binary comparison (the default for .EXE, .COM, .SYS,", 13, 10
        db "         .OBJ, .LIB and .BIN files).", 13, 10
        db "  /C     Disregards the case of letters.", 13, 10
        db "  /L     Compares files as ASCII text.", 13, 10
        db "  /LBn   Sets the most lines FC looks ahead to resynchronise (default 100,", 13, 10
        db "         at most 1000).", 13, 10
        db "  /N     Displays the line numbers on a text comparison.", 13, 10
        db "  /W     Compresses white space (tabs and spaces) for comparison.", 13, 10
        db "  /nnnn  Lines that must match to resynchronise (default 2, at most 100).", 13, 10, 13, 10
        db "Error level: 0 same, 1 different, 2 a file cannot be read, 255 bad", 13, 10
        db "command line.", 13, 10, 0

s_comparing: db "Comparing files ", 0
s_and:       db " and ", 0
s_same:      db "FC: no differences encountered", 13, 10, 0
s_stars5:    db "*****", 0
s_dots:      db "...", 13, 10, 0
s_resync:    db "Resync failed.  Files are too different.", 13, 10, 0
s_longer:    db "FC: ", 0
s_longer2:   db " longer than ", 0
s_twofiles:  db "Two file names are needed", 0
s_badvalue:  db "Invalid value", 0
bin_exts:    db "EXECOMSYSOBJLIBBIN", 0

MAXLB  equ 1000
MAXRES equ 100
SLOTS  equ MAXLB + MAXRES + 2

; A file's side of the comparison.
struc fw
  .reader: resb rd_size
  .name:   resw 1
  .seg:    resw 1               ; the window's text
  .tend:   resw 1               ; text bytes in use
  .n:      resw 1               ; lines in the window
  .cur:    resw 1               ; the first line not yet matched (1: one before it)
  .ended:  resb 1               ; the file has no more lines
  .lineno: resd 1               ; the number of the window's line 0
  .off:    resw SLOTS
  .len:    resw SLOTS
endstruc

main:
        mov byte [lib_fail_level], 2
        xor ax, ax
        mov [opt_a], al
        mov [opt_b], al
        mov [opt_l], al
        mov [opt_c], al
        mov [opt_n], al
        mov [opt_w], al
        mov [nfiles], ax
        mov [differ], al
        mov word [lb], 100
        mov word [resync], 2
.opts:  call arg_next
        jc .ready
        cmp al, '/'
        jne .file
        call switch
        jmp .opts
.file:  cmp word [nfiles], 2
        jae .usage
        mov di, name1
        cmp word [nfiles], 0
        je .copy
        mov di, name2
.copy:  inc cx
        push di
        rep movsb
        pop di
        mov cx, 0FFFFh
        call str_len_di
        call upcase_buf
        inc word [nfiles]
        jmp .opts
.usage: mov si, s_twofiles
        mov al, 255
        jmp die
.ready: cmp word [nfiles], 2
        jne .usage
        mov si, name1
        call open_file
        mov [h1], ax
        mov si, name2
        call open_file
        mov [h2], ax
        mov si, s_comparing
        call put_str
        mov si, name1
        call put_str
        mov si, s_and
        call put_str
        mov si, name2
        call put_str
        call put_crlf
        cmp byte [opt_l], 0
        jne .text
        cmp byte [opt_b], 0
        jne .binary
        call binary_name
        jnc .binary
.text:  call compare_text
        jmp .end
.binary:
        call compare_binary
.end:   mov al, [differ]
        jmp exit

; One switch word at SI.
switch:
        mov di, si
        mov al, [si+1]
        sub al, '0'
        cmp al, 9
        jbe .lines
        call sw_letter
        cmp al, 'L'
        jne .flag
        mov al, [si]
        call upcase_al
        cmp al, 'B'
        jne .flag_l
        inc si
        xor dl, dl
        call parse_num
        jc .bad
        or ax, ax
        jz .bad
        cmp ax, MAXLB
        ja .bad
        mov [lb], ax
        ret
.lines: inc si
        xor dl, dl
        call parse_num
        jc .bad
        or ax, ax
        jz .bad
        cmp ax, MAXRES
        ja .bad
        mov [resync], ax
        ret
.flag_l:
        mov al, 'L'
.flag:  cmp byte [si], 0
        jne .badsw
        mov bx, opt_a
        cmp al, 'A'
        je .set
        mov bx, opt_b
        cmp al, 'B'
        je .set
        mov bx, opt_c
        cmp al, 'C'
        je .set
        mov bx, opt_l
        cmp al, 'L'
        je .set
        mov bx, opt_n
        cmp al, 'N'
        je .set
        mov bx, opt_w
        cmp al, 'W'
        je .set
.badsw: mov si, di
        mov byte [lib_fail_level], 255
        jmp die_switch
.set:   mov byte [bx], 1
        ret
.bad:   mov si, s_badvalue
        mov al, 255
        jmp die_arg

; AX = handle of the file named at SI; a failure ends the program.
open_file:
        mov dx, si
        mov ax, 3D00h
        int 21h
        jnc .ok
        mov di, si
        jmp die_open
.ok:    ret

; CF clear when name1's extension is one that FC compares as binary.
binary_name:
        mov si, name1
        mov bx, 0
.find:  lodsb
        or al, al
        jz .got
        cmp al, '.'
        jne .sep
        mov bx, si
        jmp .find
.sep:   cmp al, '\'
        jne .find
        xor bx, bx
        jmp .find
.got:   or bx, bx
        jz .no
        mov si, bx
        call str_len
        cmp cx, 3
        jne .no
        mov di, bin_exts
.ext:   cmp byte [di], 0
        je .no
        mov ax, [si]
        cmp ax, [di]
        jne .next
        mov al, [si+2]
        cmp al, [di+2]
        je .yes
.next:  add di, 3
        jmp .ext
.yes:   clc
        ret
.no:    stc
        ret

; --- binary -----------------------------------------------------------------------

BIN_BLOCK equ 8192

; Every differing byte as "OFFSET: b1 b2", then which file is longer.
compare_binary:
        xor ax, ax
        mov [offset], ax
        mov [offset+2], ax
.block: mov bx, [h1]
        mov dx, buf1
        call read_block
        mov [got1], ax
        mov bx, [h2]
        mov dx, buf2
        call read_block
        mov [got2], ax
        mov cx, ax              ; the part both have
        cmp cx, [got1]
        jbe .both
        mov cx, [got1]
.both:  jcxz .tail
        mov si, buf1
        mov di, buf2
.cmp:   repe cmpsb
        je .advance
        push cx
        push si
        mov ax, si              ; offset of the byte that differed
        sub ax, buf1 + 1
        add ax, [offset]
        mov dx, [offset+2]
        adc dx, 0
        xchg ax, dx
        call put_hex
        xchg ax, dx
        call put_hex
        mov al, ':'
        call put_char
        mov al, ' '
        call put_char
        mov al, [si-1]
        call put_hex2
        mov al, ' '
        call put_char
        mov al, [di-1]
        call put_hex2
        call put_crlf
        mov byte [differ], 1
        pop si
        pop cx
        jcxz .advance
        jmp .cmp
.advance:
        mov ax, [got1]
        cmp ax, [got2]
        jne .tail
        add [offset], ax
        adc word [offset+2], 0
        cmp ax, BIN_BLOCK
        je .block
.tail:  mov ax, [got1]
        cmp ax, [got2]
        je .done
        mov byte [differ], 1
        mov si, name1
        mov di, name2
        ja .longer
        xchg si, di
.longer:
        push si
        mov si, s_longer
        call put_str
        pop si
        call put_str
        mov si, s_longer2
        call put_str
        mov si, di
        call put_str
        call put_crlf
        ret
.done:  cmp byte [differ], 0
        jne .r
        mov si, s_same
        call put_str
.r:     ret

; AX = bytes read from handle BX into DX (a full block unless the file ends).
read_block:
        push cx
        push si
        mov si, dx
        xor cx, cx              ; bytes so far
.more:  mov dx, si
        add dx, cx
        push cx
        neg cx
        add cx, BIN_BLOCK
        mov ah, 3Fh
        int 21h
        pop cx
        jc .error
        or ax, ax
        jz .done
        add cx, ax
        cmp cx, BIN_BLOCK
        jb .more
.done:  mov ax, cx
        pop si
        pop cx
        ret
.error: mov si, s_readerr
        mov al, 2
        jmp die

; --- text ---------------------------------------------------------------------------

compare_text:
        mov bx, side1
        mov ax, [h1]
        mov word [bx+fw.name], name1
        call side_init
        mov bx, side2
        mov ax, [h2]
        mov word [bx+fw.name], name2
        call side_init
.step:  mov bx, side1           ; the next line of each
        xor dx, dx
        call side_line
        sbb al, al
        mov bx, side2
        call side_line
        sbb ah, ah
        cmp ax, 0FFFFh
        je .same_end            ; both have ended
        or ax, ax
        jnz .differ             ; one has
        mov word [x], 0
        mov word [y], 0
        call lines_equal
        jnc .differ
        mov bx, side1
        mov cx, 1
        call side_drop
        mov bx, side2
        call side_drop
        jmp .step
.differ:
        mov byte [differ], 1
        call find_resync
        jc .failed
        call show_difference
        mov bx, side1
        mov cx, [x]
        call side_drop
        mov bx, side2
        mov cx, [y]
        call side_drop
        jmp .step
.failed:
        mov si, s_resync
        call put_str
        ret
.same_end:
        cmp byte [differ], 0
        jne .r
        mov si, s_same
        call put_str
.r:     ret

; Sets up side BX for handle AX: its reader and its window.
side_init:
        call rd_init
        push bx
        mov bx, 1000h
        call mem_alloc
        pop bx
        jc die_memory
        mov [bx+fw.seg], ax
        xor ax, ax
        mov [bx+fw.tend], ax
        mov [bx+fw.n], ax
        mov [bx+fw.cur], ax
        mov [bx+fw.ended], al
        mov word [bx+fw.lineno], 1
        mov [bx+fw.lineno+2], ax
        ret

; Makes line cur+DX of side BX present in its window; CF set when there is
; no such line: .ended tells whether the file has ended or the window is
; full. A window without room forgets the line before the difference
; first.
side_line:
        push ax
        push cx
        push dx
        push si
        push di
        push es
        add dx, [bx+fw.cur]
.check: cmp dx, [bx+fw.n]
        jb .ok
        mov ax, [bx+fw.n]
        cmp ax, SLOTS
        jae .full
        push dx
        call rd_line            ; ES:DI, CX
        pop dx
        jnc .got
        mov byte [bx+fw.ended], 1
        jmp .none
.got:   mov ax, [bx+fw.tend]
        add ax, cx
        jnc .room
        mov [bx+rd.pos], di     ; not taken: the reader gives it again
.full:  cmp word [bx+fw.cur], 1
        jne .none
        mov cx, 1
        call side_shift
        mov word [bx+fw.cur], 0
        dec dx
        jmp .check
.room:  push ds
        push es
        mov si, di
        mov es, [bx+fw.seg]
        mov di, [bx+fw.tend]
        mov [bx+fw.tend], ax
        mov ax, [bx+fw.n]
        shl ax, 1
        push bx
        add bx, ax
        mov [bx+fw.off], di
        mov [bx+fw.len], cx
        pop bx
        inc word [bx+fw.n]
        pop ds
        rep movsb
        pop ds
        jmp .check
.ok:    clc
        jmp .out
.none:  stc
.out:   pop es
        pop di
        pop si
        pop dx
        pop cx
        pop ax
        ret

; Takes CX lines of side BX as matched: the last of them stays in the
; window as the line before the next difference.
side_drop:
        jcxz .done
        push cx
        add cx, [bx+fw.cur]
        dec cx
        call side_shift
        mov word [bx+fw.cur], 1
        pop cx
.done:  ret

; Moves the window of side BX on by CX lines (at most .n): their slots and
; text go, the others move to the front.
side_shift:
        push ax
        push cx
        push dx
        push si
        push di
        push ds
        push es
        jcxz .done
        add [bx+fw.lineno], cx
        adc word [bx+fw.lineno+2], 0
        mov ax, [bx+fw.n]
        sub ax, cx
        mov [bx+fw.n], ax
        jnz .keep
        mov [bx+fw.tend], ax    ; none stays
        jmp .done
.keep:  mov si, cx
        shl si, 1
        add si, bx
        mov di, bx
        mov dx, [si+fw.off]     ; text offset of the first that stays
        mov cx, ax
.slots: mov ax, [si+fw.off]
        sub ax, dx
        mov [di+fw.off], ax
        mov ax, [si+fw.len]
        mov [di+fw.len], ax
        add si, 2
        add di, 2
        loop .slots
        mov cx, [bx+fw.tend]
        sub cx, dx
        mov [bx+fw.tend], cx
        mov si, dx
        xor di, di
        mov es, [bx+fw.seg]
        mov ds, [bx+fw.seg]
        rep movsb
.done:  pop es
        pop ds
        pop di
        pop si
        pop dx
        pop cx
        pop ax
        ret

; CF set when line cur+[x] of side 1 equals line cur+[y] of side 2, under
; /C and /W.
lines_equal:
        push ax
        push bx
        push cx
        push dx
        push si
        push di
        push bp
        push ds
        push es
        mov bx, side1
        mov ax, [x]
        call line_ptr           ; DS:SI? into DX:AX and CX
        mov si, ax
        mov bp, cx
        push dx
        mov bx, side2
        mov ax, [y]
        call line_ptr
        mov di, ax
        mov es, dx
        pop ds
        mov dx, cx              ; SI/BP: line 1, DI/DX: line 2
        cmp byte [cs:opt_w], 0
        jne .white
        cmp bp, dx
        jne .no
        mov cx, dx
        jcxz .yes
        cmp byte [cs:opt_c], 0
        jne .nocase
        repe cmpsb
        je .yes
        jmp .no
.nocase:
        mov bx, upcase_tab
.nc:    lodsb
        cs xlatb
        mov ah, al
        mov al, [es:di]
        inc di
        cs xlatb
        cmp al, ah
        jne .no
        loop .nc
        jmp .yes
.white: add bp, si              ; ends of both
        add dx, di
        call skip_blanks1
        call skip_blanks2
.w:     cmp si, bp
        je .end1
        cmp di, dx
        je .end2
        lodsb
        mov ah, [es:di]
        inc di
        call is_blank
        je .blank1
        xchg al, ah
        call is_blank
        je .no
        cmp byte [cs:opt_c], 0
        je .exact
        mov bx, upcase_tab
        cs xlatb
        xchg al, ah
        cs xlatb
.exact: cmp al, ah
        jne .no
        jmp .w
.blank1:
        xchg al, ah
        call is_blank
        jne .no
        call skip_blanks1
        call skip_blanks2
        jmp .w
.end1:  call skip_blanks2       ; blanks at the end of one line only
        cmp di, dx
        je .yes
        jmp .no
.end2:  call skip_blanks1
        cmp si, bp
        jne .no
.yes:   stc
        jmp .out
.no:    clc
.out:   pop es
        pop ds
        pop bp
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        ret

skip_blanks1:
.s:     cmp si, bp
        je .r
        mov al, [si]
        call is_blank
        jne .r
        inc si
        jmp .s
.r:     ret

skip_blanks2:
.s:     cmp di, dx
        je .r
        mov al, [es:di]
        call is_blank
        jne .r
        inc di
        jmp .s
.r:     ret

; ZF set when AL is a space or a tab.
is_blank:
        cmp al, ' '
        je .r
        cmp al, 9
.r:     ret

; DX:AX = address of line cur+AX of side BX, CX its length.
line_ptr:
        add ax, [cs:bx+fw.cur]
line_at:                        ; the same for window slot AX
        shl ax, 1
        push bx
        add bx, ax
        mov ax, [cs:bx+fw.off]
        mov cx, [cs:bx+fw.len]
        pop bx
        mov dx, [cs:bx+fw.seg]
        ret

; Looks for [resync] lines in a row that match at x in side 1 and y in
; side 2, nearest first; both files ending together also match. CF set
; when none is within [lb] lines.
find_resync:
        mov word [dist], 1
.dist:  mov ax, [dist]
        cmp ax, [lb]
        ja .fail
        xor ax, ax              ; (dist, 0..dist), then (0..dist-1, dist)
.a:     mov [y], ax
        mov bx, [dist]
        mov [x], bx
        call resync_at
        jnc .found
        inc ax
        cmp ax, [dist]
        jbe .a
        xor ax, ax
.b:     cmp ax, [dist]
        jae .next
        mov [x], ax
        mov bx, [dist]
        mov [y], bx
        call resync_at
        jnc .found
        inc ax
        jmp .b
.next:  inc word [dist]
        jmp .dist
.found: clc
        ret
.fail:  stc
        ret

; CF clear when [resync] lines match from x and y (or both files end
; there, or end together inside the run).
resync_at:
        push ax
        push dx
        push word [x]
        push word [y]
        mov bx, side1           ; the lines before x and y must be there
        mov dx, [x]
        call line_before
        jc .no
        mov bx, side2
        mov dx, [y]
        call line_before
        jc .no
        xor cx, cx
.line:  cmp cx, [resync]
        jae .yes
        mov bx, side1
        mov dx, [x]
        call side_line
        sbb al, al
        mov bx, side2
        mov dx, [y]
        call side_line
        sbb ah, ah
        or ax, ax
        jz .both
        cmp byte [side1+fw.ended], 0 ; no room in a window: not here
        je .no
        cmp byte [side2+fw.ended], 0
        je .no
        cmp ax, 0FFFFh          ; both ended: a match to the end
        je .yes
        jmp .no                 ; one ended
.both:  call lines_equal
        jnc .no
        inc word [x]
        inc word [y]
        inc cx
        jmp .line
.yes:   pop word [y]
        pop word [x]
        pop dx
        pop ax
        clc
        ret
.no:    pop word [y]
        pop word [x]
        pop dx
        pop ax
        stc
        ret

; CF set when DX > 0 and line cur+DX-1 of side BX is not there.
line_before:
        or dx, dx
        jz .r
        dec dx
        call side_line
.r:     ret

; Both sides of a difference: the line before it, the differing lines and
; the first matching one after it, under "***** NAME".
show_difference:
        mov bx, side1
        mov ax, [x]
        call show_side
        mov bx, side2
        mov ax, [y]
        call show_side
        mov si, s_stars5
        call put_str
        call put_crlf
        call put_crlf
        ret

; Side BX, AX differing lines.
show_side:
        push ax
        mov si, s_stars5
        call put_str
        mov al, ' '
        call put_char
        mov si, [bx+fw.name]
        call put_str
        call put_crlf
        pop ax
        cmp word [bx+fw.n], 0
        je .done
        mov si, 0               ; first slot shown: the line before, if any
        mov di, [bx+fw.cur]
        add di, ax              ; last: the first one after, if present
        cmp di, [bx+fw.n]
        jb .range
        dec di
.range: cmp si, di
        ja .done
        cmp byte [opt_a], 0
        je .all
        mov ax, di              ; /A: the first, "..." and the last
        sub ax, si
        cmp ax, 2
        jb .all
        mov ax, si
        call show_slot
        mov si, s_dots
        call put_str
        mov ax, di
        call show_slot
        jmp .done
.all:   mov ax, si
        call show_slot
        inc si
        cmp si, di
        jbe .all
.done:  ret

; Shows window slot AX of side BX (with its number under /N).
show_slot:
        push ax
        push cx
        push dx
        push si
        cmp byte [opt_n], 0
        je .text
        push ax
        xor dx, dx
        add ax, [bx+fw.lineno]
        adc dx, [bx+fw.lineno+2]
        call put_num5
        pop ax
.text:  call line_at
        mov si, ax
        push ds
        mov ds, dx
        call put_bytes
        pop ds
        call put_crlf
        pop si
        pop dx
        pop cx
        pop ax
        ret

; DX:AX right-aligned in 5 places, then ":  ".
put_num5:
        push cx
        push si
        or dx, dx
        jnz .num
        mov si, pad_limits
        mov cx, 4               ; blanks for a one-digit number
.pad:   cmp ax, [si]
        jae .num
        push ax
        mov al, ' '
        call put_char
        pop ax
        add si, 2
        loop .pad
.num:   call put_num32
        mov si, num_tail
        call put_str
        pop si
        pop cx
        ret

pad_limits: dw 10000, 1000, 100, 10
num_tail: db ":  ", 0

        section .bss
opt_a:   resb 1
opt_b:   resb 1
opt_c:   resb 1
opt_l:   resb 1
opt_n:   resb 1
opt_w:   resb 1
differ:  resb 1
nfiles:  resw 1
lb:      resw 1
resync:  resw 1
dist:    resw 1
x:       resw 1
y:       resw 1
h1:      resw 1
h2:      resw 1
got1:    resw 1
got2:    resw 1
offset:  resd 1
name1:   resb 130
name2:   resb 130
side1:   resb fw_size
side2:   resb fw_size
buf1:    resb BIN_BLOCK
buf2:    resb BIN_BLOCK
