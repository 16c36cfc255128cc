; Virtual-8086 mode as a monitor sees it (386 and later), entered by a task
; switch to a 386 TSS whose EFLAGS has VM set and IOPL 0, with paging on:
; the task's segment registers (FS and GS too) come from the TSS the
; real-mode way; its I/O bitmap opens one port; POPF, IRET and a port the
; bitmap closes trap as #GP(0); INT3 is not IOPL-sensitive, so it meets
; its gate's DPL (#GP(3 * 8 + 2)); a gate to a ring-3 code segment is
; #GP(selector); a word at offset FFFFh is #GP(0); a supervisor page is
; #PF with U set; HLT traps, and the monitor jumps back to the first task.
%include "cputest.inc"
%include "pmode.inc"
NOTES   equ scratch + 400h              ; 16 bytes a trap: vector, error, EIP, CS, EFLAGS high, CR2
NCOUNT  equ scratch + 20h
V86TSS  equ scratch + 800h              ; the V86 task's TSS and I/O bitmap
V86TSS_SEL equ FIRST_FREE
MAP     equ 104                         ; the bitmap's offset in the TSS: ports 0-6Fh
TSS_LIMIT equ MAP + 14                  ; and its closing byte
OPEN_PORT equ 64h
VM      equ 2                           ; EFLAGS bit 17, in the high word

; trap label, instruction: runs it in V86 with DI at the instruction
; behind it, where the monitor goes on.
%macro trap 2+
        mov di, %%next
%1:     %2
%%next:
%endmacro

; note vector, error, label: the note at DS:SI is that trap from V86 mode
; at v86_code.label; SI moves to the next.
%macro note 3
        expect [si], %1
        expect [si + 2], %2
        expect [si + 4], v86_code.%3
        expect [si + 8], VM
        add si, 16
%endmacro

        test_begin "v86mon"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        mov word [NCOUNT], 0
        mov word [scratch + 300h], 0
        mov word [scratch + 304h], 0
        call pm_enter
        pm_gate 13, CODE_SEL, monitor_gp, 8Eh   ; 386 interrupt gates
        pm_gate 14, CODE_SEL, monitor_pf, 8Eh
        pm_gate 4, CODE3_SEL, 0, 0EEh           ; INTO: to a code segment of ring 3
        call pg_setup                           ; EBX: the page directory
        ; The page after scratch's first 4 KiB is for ring 0 only.
        xor eax, eax
        mov ax, [cs:scratch_seg]
        shl eax, 4
        add eax, scratch + 1FFFh
        and eax, ~0FFFh
        mov [scratch + 30h], eax                ; its linear address
        shr eax, 12
        mov cx, FLAT_SEL
        mov fs, cx
        a32 and byte [fs:ebx + 1000h + eax * 4], ~PG_US
        call make_v86_task
        call pg_on
        mov ax, VARS_SEL                        ; the first task comes back with paging on
        mov fs, ax
        mov eax, cr3
        mov [fs:_TSS_OFF + 1Ch], eax

        step "a task switch into V86 mode, and back"
        jmp V86TSS_SEL:0
back:   mov ax, DATA_SEL                        ; TSS_SEL's task resumes here
        mov ds, ax
        call pg_off
        expect [NCOUNT], 9
        expect [scratch + 300h], 5678h          ; DS from the TSS, at seg * 16 + off
        mov cx, [cs:scratch_seg]
        expect [scratch + 302h], cx             ; FS from the TSS
        expect [scratch + 304h], 1              ; IN from the port the bitmap opens ran

        step "what trapped, with its error code"
        mov si, NOTES
        note 13, 0, in_closed
        note 13, 0, popf
        note 13, 0, iret
        note 13, 3 * 8 + 2, int3                ; INT3 met its gate's DPL 0
        note 13, CODE3_SEL & 0FFFCh, into       ; INTO's gate leads to ring 3
        note 13, 0, wrap
        expect32 [si + 10], [scratch + 30h]     ; CR2
        note 14, 5, read_super                  ; present, user, read
        expect32 [si + 10], [scratch + 30h]
        note 14, 7, write_super                 ; present, user, write
        note 13, 0, hlt
        call pm_leave
        test_end

; The V86 task's TSS: IOPL 0, CS the test's real-mode code, the other
; segment registers scratch's segment, ring 0's stack below this one; the
; I/O bitmap closes every port but OPEN_PORT.
make_v86_task:
        mov di, V86TSS
        mov cx, TSS_LIMIT + 1
        mov al, 0
        rep stosb
        mov di, V86TSS + MAP
        mov cx, 15
        mov al, 0FFh
        rep stosb
        and byte [V86TSS + MAP + OPEN_PORT / 8], ~(1 << (OPEN_PORT % 8))
        mov word [V86TSS + 66h], MAP
        mov ax, sp
        sub ax, 400h
        mov [V86TSS + 4], ax                    ; ESP0
        mov word [V86TSS + 8], STACK_SEL        ; SS0
        push ds
        mov ax, VARS_SEL
        mov ds, ax
        mov eax, [_v_pg]
        mov cx, [_v_pm_cs]
        pop ds
        mov [V86TSS + 1Ch], eax                 ; CR3
        mov word [V86TSS + 20h], v86_code       ; EIP
        mov dword [V86TSS + 24h], 20002h        ; EFLAGS: VM, IOPL 0
        mov word [V86TSS + 38h], scratch + 0F00h  ; ESP
        mov [V86TSS + 4Ch], cx                  ; CS
        mov ax, [cs:scratch_seg]
        mov [V86TSS + 48h], ax                  ; ES SS DS FS GS
        mov [V86TSS + 50h], ax
        mov [V86TSS + 54h], ax
        mov [V86TSS + 58h], ax
        mov [V86TSS + 5Ch], ax
        xor ebx, ebx
        mov bx, [cs:scratch_seg]
        shl ebx, 4
        add ebx, V86TSS
        pm_desc V86TSS_SEL, ebx, TSS_LIMIT, ACC_TSS386, 0
        ret

; In V86 mode, IOPL 0.
v86_code:
        mov word [scratch + 300h], 5678h
        mov [scratch + 302h], fs
        in al, OPEN_PORT
        mov word [scratch + 304h], 1
        trap .in_closed, in al, OPEN_PORT + 1
        trap .popf, popf
        trap .iret, iret
        trap .int3, int3
        mov al, 7Fh
        add al, 1                               ; OF
        trap .into, into
        trap .wrap, mov ax, [0FFFFh]
        mov bx, [scratch + 30h]                 ; the supervisor page's offset in DS
        mov ax, [cs:scratch_seg]
        shl ax, 4
        sub bx, ax
        trap .read_super, mov al, [bx]
        trap .write_super, mov byte [bx], 1
        xor di, di
.hlt:   hlt

; The monitor (ring 0 of the V86 task): notes each trap at NOTES and goes
; on at the V86 DI, or, at DI 0, jumps back to the first task.
monitor_gp:
        push word 13
        jmp monitor
monitor_pf:
        push word 14
monitor:
        push bp
        mov bp, sp                              ; vector, error, EIP, CS, EFLAGS, ...
        push ds
        push eax
        push bx
        mov ax, DATA_SEL
        mov ds, ax
        mov bx, [NCOUNT]
        inc word [NCOUNT]
        shl bx, 4
        add bx, NOTES
        mov ax, [bp + 2]
        mov [bx], ax
        mov ax, [bp + 4]
        mov [bx + 2], ax
        mov ax, [bp + 8]
        mov [bx + 4], ax
        mov ax, [bp + 12]
        mov [bx + 6], ax
        mov ax, [bp + 18]
        mov [bx + 8], ax
        mov eax, cr2
        mov [bx + 10], eax
        test di, di
        jz .end
        mov [bp + 8], di
        pop bx
        pop eax
        pop ds
        pop bp
        add sp, 6                               ; the vector and the error code
        o32 iret
.end:   jmp TSS_SEL:0
