; Virtual-8086 mode (386): entered by IRETD with VM set; CLI, STI, PUSHF,
; INT n and HLT trap to the monitor as #GP(0) while IOPL is below 3, IN
; and OUT without an I/O permission bitmap too; with IOPL 3, INT n goes
; through the IDT to ring 0 with the V86 segments in the frame and DS..GS
; null; real-mode addressing inside, as Intel's 386 manual describes it.
; The checks run in protected mode, on what the monitor noted.
%include "cputest.inc"
%include "pmode.inc"
NOTES   equ scratch + 400h              ; what the monitor saw: 16 bytes each
VM      equ 2                           ; EFLAGS bit 17, in the high word

        test_begin "v86"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        mov word [scratch + 300h], 0
        call pm_enter
        pm_gate 13, CODE_SEL, monitor_gp, 8Eh   ; 386 interrupt gates
        pm_gate 30h, CODE_SEL, monitor_int, 0EEh
        mov word [scratch + 20h], 0             ; notes taken

        step "IOPL 0: what traps"
        mov eax, 0                              ; IOPL 0
        call run_v86
        expect [scratch + 20h], 6
        expect [scratch + 300h], 1234h          ; written in V86, at seg * 16 + off
        mov si, 0
        call note_is_gp
        expect [NOTES + 4], v86_code.cli
        expect [NOTES + 16 + 4], v86_code.sti
        expect [NOTES + 32 + 4], v86_code.pushf
        expect [NOTES + 48 + 4], v86_code.int
        expect [NOTES + 64 + 4], v86_code.in
        expect [NOTES + 80 + 4], v86_code.hlt
%assign n 16
%rep 5
        mov si, n
        call note_is_gp
%assign n n + 16
%endrep

        step "IOPL 3: INT n through the IDT, CLI and PUSHF run, IN still traps"
        mov word [scratch + 20h], 0
        mov eax, 3000h                          ; IOPL 3
        call run_v86
        expect [scratch + 20h], 4               ; INT 30h, IN, INT 30h, HLT
        expect [NOTES], 30h
        expect [NOTES + 2], 0FFFFh              ; no error code
        expect [NOTES + 4], v86_code.in         ; the return address: behind INT
        expect [NOTES + 8], VM
        expect [NOTES + 10], 0                  ; ring 0 entered with DS null
        mov cx, [cs:scratch_seg]
        expect [NOTES + 12], cx                 ; the V86 DS in the frame
        mov si, 16
        call note_is_gp                         ; IN: no I/O permission bitmap
        expect [NOTES + 16 + 4], v86_code.in
        expect [NOTES + 32], 30h
        expect [NOTES + 32 + 4], v86_code.after_int3
        mov si, 48
        call note_is_gp                         ; HLT, privileged whatever IOPL
        expect [NOTES + 48 + 4], v86_code.hlt3
        mov ax, [scratch + 302h]
        and ax, IF
        expect ax, 0                            ; CLI took effect

        call pm_leave
        test_end

; Runs v86_code with IOPL (in EAX) until its HLT; the monitor notes each
; trap at NOTES.
run_v86:
%ifndef ROM     ; STI in V86 must not let the PC's interrupts in: masked
        push ax
        in al, 21h
        mov [scratch + 14h], al
        mov al, 0FFh
        out 21h, al
        pop ax
%endif
        mov [scratch + 10h], sp
        mov [scratch + 12h], ss
        xor ecx, ecx
        mov cx, [cs:scratch_seg]
        push dword 0                            ; GS
        push dword 0                            ; FS
        push ecx                                ; DS
        push ecx                                ; ES
        push ecx                                ; SS
        push dword scratch + 0F00h              ; ESP
        or eax, 20002h                          ; VM
        push eax
        call real_cs
        push ecx                                ; CS: the test's real-mode segment
        push dword v86_code
        o32 iret
v86_back:                                       ; the monitor comes back here
%ifndef ROM
        mov al, [scratch + 14h]
        out 21h, al
%endif
        ret

; ECX: the segment the test's code has in real mode.
real_cs:
        push ds
        mov cx, VARS_SEL
        mov ds, cx
        movzx ecx, word [_v_pm_cs]
        pop ds
        ret

; Checks that the note at NOTES + SI is #GP(0) from V86 at the test's code.
note_is_gp:
        expect [NOTES + si], 13
        expect [NOTES + si + 2], 0
        expect [NOTES + si + 8], VM
        expect [NOTES + si + 10], 0
        push ecx
        call real_cs
        expect [NOTES + si + 6], cx
        pop ecx
        ret

; In V86 mode (both runs).
v86_code:
.cli:   cli
.sti:   sti
.pushf: pushf
.int:   int 30h
.in:    in al, dx
        mov word [scratch + 300h], 1234h
        cmp word [scratch + 20h], 5             ; the IOPL 0 run noted 5 so far
        jne .iopl3
.hlt:   hlt
.iopl3: int 30h
.after_int3:
        cli
        pushf
        pop ax
        mov [scratch + 302h], ax
        sti
.hlt3:  hlt

; #GP from V86: notes it and goes on behind the instruction, registers
; kept (a HLT ends the run).
monitor_gp:
        push bp
        mov bp, sp                              ; error, EIP, CS, EFLAGS, ESP, SS, ES, DS, FS, GS
        push ds
        push eax
        push ebx
        push esi
        call take_note
        mov word [bx], 13
        mov ax, [bp + 2]
        mov [bx + 2], ax
        lea si, [bp + 6]
        call note_frame
        ; The instruction: 1 byte, or 2 for INT n.
        movzx esi, word [bp + 10]
        shl esi, 4
        movzx eax, word [bp + 6]
        add esi, eax
        mov ax, FLAT_SEL
        mov ds, ax
        mov al, [esi]
        cmp al, 0F4h
        je .end
        inc word [bp + 6]
        cmp al, 0CDh
        jne .on
        inc word [bp + 6]
.on:    pop esi
        pop ebx
        pop eax
        pop ds
        pop bp
        add sp, 4                               ; the error code
        o32 iret
.end:   mov ax, DATA_SEL
        mov ds, ax
        mov es, ax
        mov ss, [scratch + 12h]
        mov sp, [scratch + 10h]
        jmp v86_back

; INT 30h from V86 (IOPL 3): notes it and returns.
monitor_int:
        push bp
        mov bp, sp                              ; EIP, CS, EFLAGS, ESP, SS, ES, DS, FS, GS
        push ds
        push eax
        push ebx
        push esi
        call take_note
        mov word [bx], 30h
        mov word [bx + 2], 0FFFFh
        lea si, [bp + 2]
        call note_frame
        pop esi
        pop ebx
        pop eax
        pop ds
        pop bp
        o32 iret

; Notes the V86 frame at SS:SI (EIP, CS, EFLAGS, ESP, SS, ES, DS, FS, GS,
; dwords) in the note at DS:BX.
note_frame:
        mov ax, [ss:si]
        mov [bx + 4], ax
        mov ax, [ss:si + 4]
        mov [bx + 6], ax
        mov ax, [ss:si + 10]                    ; EFLAGS' high word
        mov [bx + 8], ax
        mov ax, [ss:si + 24]                    ; DS
        mov [bx + 12], ax
        ret

; The next note: DS:BX at it, its DS word the DS the handler came in with
; (at [BP - 2], pushed first).
take_note:
        mov ax, DATA_SEL
        mov ds, ax
        mov bx, [scratch + 20h]
        inc word [scratch + 20h]
        shl bx, 4
        add bx, NOTES
        mov ax, [bp - 2]
        mov [bx + 10], ax
        ret
